// Mouse and joystick input in the player: input files drive the rules, --record writes a
// run's input and replaying it gives the same printed lines and the same picture.
#include <gtest/gtest.h>

#include "pages/player_fixture.h"

namespace belno {
namespace {

using testing::PlayerTest;

// Two overlapping squares drawn by one object, which reports presses and inspections.
const std::vector<std::string> kBox = {
    "extends Sprite;",
    "constructor Box() {",
    "  x = 10;",
    "  y = 10;",
    "  name = \"?\";",
    "}",
    "function mouseDown(mx, my, l, r) { print(name + \" down \" + mx + \",\" + my + \" \" + l + "
    "r); }",
    "function inspect() { print(name + \" inspect\"); }",
    "while (1) {",
    "  fillRect(x, y, x + 40, y + 40, 255);",
    "  fillRect(x + 20, y + 20, x + 60, y + 60, 65280);",
    "  if (getkey(1) > 0) x = x + 1;",
    "  update();",
    "}",
};

// Reports presses on empty space and every change of the mouse globals.
const std::vector<std::string> kWatch = {
    "extends Object;",
    "function onDown(x, y, l, r) { print(\"empty \" + x + \",\" + y + \" \" + l + r); }",
    "while (1) {",
    "  if ($mouseX != $lx || $mouseY != $ly) {",
    "    print(\"pos \" + $mouseX + \",\" + $mouseY + \" from \" + $mouseSX + \",\" + $mouseSY + "
    "\" b=\" + $leftButton + $rightButton);",
    "    $lx = $mouseX;",
    "    $ly = $mouseY;",
    "  }",
    "  if ($_tmp_cur_select) print(\"sel=\" + $_tmp_cur_select.name);",
    "  else print(\"sel=\" + $_tmp_cur_select);",
    "  update();",
    "}",
};

// Builds the page XML with one Box object, plus a Watch object if asked. The tests expect lines
// starting with "box", so the generator's inst_name is what replaces the constructor's "?" name.
std::vector<std::string> Page(bool withWatch) {
  std::vector<std::string> p = {
      "<resourcelist name=\"main\">",
      " <resourcelist name=\"classes\">",
      "  <class name=\"Box\" src=\"Box.belno\"/>",
      "  <class name=\"Watch\" src=\"Watch.belno\"/>",
      " </resourcelist>",
      " <resourcelist name=\"gen\">",
      "  <generator className=\"Box\" name=\"$box\" inst_name=\"%22box%22\"/>",
  };
  // A Watch under this global name gets onDown for presses that hit no object; without it, those
  // presses reach no script.
  if (withWatch) p.push_back("  <generator className=\"Watch\" name=\"$_mouse_event\"/>");
  p.push_back(" </resourcelist>");
  p.push_back("</resourcelist>");
  return p;
}

class Input : public PlayerTest {
 protected:
  // Both class sources are written for every test; each page decides which classes it actually
  // generates.
  void SetUp() override {
    PlayerTest::SetUp();
    Put("Usr/Box.belno", kBox);
    Put("Usr/Watch.belno", kWatch);
  }
  // Plays a page of one object of the class Sizer (its source `sizer`) for three steps,
  // with a screenshot at the end in s.png.
  Run PlaySizer(const std::vector<std::string>& sizer) {
    Put("Usr/Sizer.belno", sizer);
    Put("Usr/sizer.cmml",
        {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
         "  <class name=\"Sizer\" src=\"Sizer.belno\"/>", " </resourcelist>",
         " <resourcelist name=\"gen\">", "  <generator className=\"Sizer\" name=\"$s\"/>",
         " </resourcelist>", "</resourcelist>"});
    // Three steps, then the final picture is written to s.png for the size checks.
    return Play("--frames 3 --screenshot " + root.Posix("s.png") + " " +
                root.Posix("Usr/sizer.cmml"));
  }
};

TEST_F(Input, PressesOnEmptySpaceAndOnAnObject) {
  Put("Usr/page.cmml", Page(true));
  // Each line is step, event, x, y, button. The point (5,5) lies left of both squares, which start
  // at x 10. The point (35,35) is inside the red square (10..50) and the green one (30..70), yet
  // the object gets only one mouseDown and one inspect.
  root.Put("in.txt",
           "3 press 5 5 left\n4 release 5 5 left\n"        // empty space
           "5 press 35 35 left\n6 release 35 35 left\n");  // both squares of the box
  const Run r =
      Play("--frames 7 --input " + root.Posix("in.txt") + " " + root.Posix("Usr/page.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The "10" joins the left and right button flags: left held, right not.
  EXPECT_EQ(Count(r.out, "empty 5,5 10"), 1u) << r.out;
  EXPECT_EQ(Count(r.out, "box down 35,35 10"), 1u) << r.out;
  EXPECT_EQ(Count(r.out, "box inspect"), 1u) << r.out;
  // Pressing and releasing without moving writes no position.
  EXPECT_FALSE(Has(r.out, "pos ")) << r.out;
  // The step after the press on empty space sees the selection cleared, the one after the
  // press on the box sees the box.
  const std::vector<std::string> lines = Lines(r.out);
  // Searching for sel=box only after sel=0 checks the order: the selection is first cleared, then
  // becomes the box.
  const auto empty = std::find(lines.begin(), lines.end(), "sel=0");
  EXPECT_NE(empty, lines.end()) << r.out;
  EXPECT_NE(std::find(empty, lines.end(), "sel=box"), lines.end()) << r.out;
}

TEST_F(Input, AnEmptyPressWithoutAMouseEventObjectStillClearsTheSelection) {
  Put("Usr/page.cmml", Page(false));
  // Probe sets the selection to 7 after two steps; the press at step 5, at (300,300) on empty
  // space, must clear it to 0 even though no $_mouse_event object exists.
  Put("Usr/Probe.belno", {"extends Object;", "update();", "update();", "$_tmp_cur_select = 7;",
                          "update();", "update();", "print(\"sel=\" + $_tmp_cur_select);"});
  std::vector<std::string> page = Page(false);
  // Index 4 is the closing tag of the classes list, so Probe's class is added as that list's last
  // entry. end() - 2 is the closing tag of the gen list, so the generator is added last there.
  page.insert(page.begin() + 4, "  <class name=\"Probe\" src=\"Probe.belno\"/>");
  page.insert(page.end() - 2, "  <generator className=\"Probe\" name=\"$probe\"/>");
  Put("Usr/page.cmml", page);
  root.Put("in.txt", "5 press 300 300 left\n");
  const Run r =
      Play("--frames 8 --input " + root.Posix("in.txt") + " " + root.Posix("Usr/page.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "sel=0")) << r.out << r.err;
}

TEST_F(Input, ADragWritesThePositionGlobals) {
  Put("Usr/page.cmml", Page(true));
  root.Put("in.txt",
           "2 move 100 100\n3 press 100 100 left\n4 move 110 105\n5 move 120 105\n"
           "6 release 120 105 left\n7 move 200 200\n");
  const Run r =
      Play("--frames 8 --input " + root.Posix("in.txt") + " " + root.Posix("Usr/page.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "pos 110,105 from 100,100 b=10")) << r.out;
  EXPECT_TRUE(Has(r.out, "pos 120,105 from 110,105 b=10")) << r.out;
  EXPECT_FALSE(Has(r.out, "pos 200,200")) << r.out;  // no button held
}

TEST_F(Input, JoystickLinesReachTheJoyStickClass) {
  Put("Usr/Joy.belno",
      {"extends Object;", "j = new JoyStick();", "while (1) {", "  getkey();",
       "  b = j.getButton(3, 0);",
       "  print(\"x=\" + j.getX(0) + \" L\" + j.left(0) + \" R\" + j.right(0) + \" b=\" + b);",
       "  update();", "}"});
  Put("Usr/joy.cmml",
      {"<resourcelist name=\"main\">", " <resourcelist name=\"classes\">",
       "  <class name=\"Joy\" src=\"Joy.belno\"/>", " </resourcelist>",
       " <resourcelist name=\"gen\">", "  <generator className=\"Joy\" name=\"$j\"/>",
       " </resourcelist>", "</resourcelist>"});
  // Axis lines give stick, x, y; button lines give stick, button, state. Traced: at step 3 the
  // range seen so far is 0..32768, so 0 is left. At step 4, 65535 is right and the left count
  // drops back to 0. At step 5 the range is 0..65535, so 16000 is below 16383 and counts as left.
  // After the detach at step 6, the last reading stays and the left count goes on to 2, then 3.
  // The button count rises by one each step it is held, 1 to 5.
  root.Put("in.txt",
           "2 axis 0 32768 32768\n3 axis 0 0 0\n3 button 0 3 down\n4 axis 0 65535 0\n"
           "5 axis 0 16000 0\n6 detach 0\n");
  const Run r =
      Play("--frames 7 --input " + root.Posix("in.txt") + " " + root.Posix("Usr/joy.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"x=0 L0 R0 b=0", "x=32768 L0 R0 b=0", "x=0 L1 R0 b=1",
                                      "x=65535 L0 R1 b=2", "x=16000 L1 R0 b=3", "x=16000 L2 R0 b=4",
                                      "x=16000 L3 R0 b=5"}));
}

TEST_F(Input, ARecordedRunReplaysToTheSameLinesAndPicture) {
  Put("Usr/page.cmml", Page(true));
  // "down 65" is a key event; the right-button press at step 9 and the stick-1 lines at step 10
  // check that every kind of event is recorded.
  root.Put("in.txt",
           "2 down 65\n2 move 30 30\n3 press 30 30 left\n4 move 40 30\n5 move 50 45\n"
           "7 release 50 45 left\n8 up 65\n9 press 300 200 right\n10 release 300 200 right\n"
           "10 axis 1 100 65535\n10 button 1 31 down\n");
  const std::string page = root.Posix("Usr/page.cmml");
  const Run first =
      Play("--frames 12 --input " + root.Posix("in.txt") + " --record " + root.Posix("rec.txt") +
           " --screenshot " + root.Posix("a.png") + " " + page);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string rec = root.Get("rec.txt");
  EXPECT_TRUE(Has(rec, "2 down 65\n")) << rec;
  // The record also has a "down 1" line at step 3, the step of the left press, beside the lines
  // copied from the input.
  EXPECT_TRUE(Has(rec, "3 down 1\n")) << rec;
  EXPECT_TRUE(Has(rec, "5 move 50 45\n")) << rec;
  EXPECT_TRUE(Has(rec, "10 axis 1 100 65535\n10 button 1 31 down\n")) << rec;
  EXPECT_TRUE(Has(rec, "# 12 steps\n")) << rec;

  const Run replay =
      Play("--frames 12 --input " + root.Posix("rec.txt") + " --record " + root.Posix("rec2.txt") +
           " --screenshot " + root.Posix("b.png") + " " + page);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, first.out);
  EXPECT_TRUE(Has(first.out, "box down 30,30 10")) << first.out;
  // Recording the replay gives the same file byte for byte, so a record can be replayed again and
  // again without drifting.
  EXPECT_EQ(root.Get("rec2.txt"), rec);
  EXPECT_FALSE(root.Get("a.png").empty());
  // The two screenshots are compared byte for byte, so the replay must draw exactly the same
  // picture.
  EXPECT_EQ(root.Get("b.png"), root.Get("a.png"));
}

TEST_F(Input, AnUnwritableRecordFileIsSaidSo) {
  Put("Usr/page.cmml", Page(true));
  const Run r = Play("--frames 2 --record " + root.Posix("no/such/dir/rec.txt") + " " +
                     root.Posix("Usr/page.cmml"));
  // The run ends with status 1 when the record file's directory does not exist.
  EXPECT_EQ(r.status, 1);  // a file that cannot be used, as the exit codes say
  EXPECT_TRUE(Has(r.err, "cannot write the record file")) << r.err;
}

TEST_F(Input, RefreshXYReadsTheCursorWithoutAWindow) {
  // With no window, moveCursor(5, 5) does not move what refreshXY reads; the position comes from
  // the input's move to (40,50), as the expected line shows.
  Put("Usr/Cursor.belno", {"extends Object;", "m = new MouseManager();", "update();", "update();",
                           "m.moveCursor(5, 5);", "m.showCursor(0);", "m.refreshXY();",
                           "print(\"at \" + $mouseX + \",\" + $mouseY);"});
  Put("Usr/cursor.cmml",
      {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
       "  <class name=\"Cursor\" src=\"Cursor.belno\"/>", " </resourcelist>",
       " <resourcelist name=\"gen\">", "  <generator className=\"Cursor\" name=\"$c\"/>",
       " </resourcelist>", "</resourcelist>"});
  root.Put("in.txt", "2 move 40 50\n");
  const Run r =
      Play("--frames 5 --input " + root.Posix("in.txt") + " " + root.Posix("Usr/cursor.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Headless, the cursor is where the mouse rules last saw it.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"at 40,50"})) << r.err;
}

TEST_F(Input, TheWindowNativesSizeThePicture) {
  const std::vector<std::string> sizer =
      {"extends Object;", "w = new Window();", "w.setSize(300, 200, 0);", "w.setPos(10, 20);",
       "update();", "print(\"size \" + $screenWidth + \"x\" + $screenHeight);"};
  const Run r = PlaySizer(sizer);
  ASSERT_EQ(r.status, 0) << r.err;
  // The globals keep what the page was shown with; the picture has the asked size.
  EXPECT_TRUE(Has(r.out, "size 560x381")) << r.out;
  const std::string png = root.Get("s.png");
  ASSERT_GE(png.size(), 24u);
  // Reads a big-endian 32-bit number. In a PNG, the 8-byte signature and the IHDR chunk's length
  // and type take bytes 0..15, so width and height follow at bytes 16 and 20.
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8) |
           static_cast<uint8_t>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 300u);  // the IHDR width and height
  EXPECT_EQ(be32(20), 200u);
}

// Seen: headless, setSize(w, h, true) sized the picture but left the globals as they
// were, where a window's size event writes them.
TEST_F(Input, AFollowingSizeTellsTheGlobalsAsAWindowDoes) {
  // With the third argument 1, each setSize writes the globals at once, even before any step, as
  // the second printed line shows. The picture takes the last size asked for.
  const std::vector<std::string> sizer =
      {"extends Object;", "w = new Window();", "w.setSize(320, 240, 1);", "update();",
       "print(\"size \" + $screenWidth + \"x\" + $screenHeight);", "w.setSize(400, 300, 1);",
       "print(\"then \" + $screenWidth + \"x\" + $screenHeight);"};
  const Run r = PlaySizer(sizer);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"size 320x240", "then 400x300"})) << r.err;
  const std::string png = root.Get("s.png");
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x90\0\0\x01\x2c", 8));  // 400 x 300
}

}  // namespace
}  // namespace belno
