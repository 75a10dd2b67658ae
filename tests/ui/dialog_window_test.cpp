// The input and selection boxes on a real (virtual) X display: Japanese text typed into
// the input box reaches the script, Escape in the selection box is its cancel button,
// and the boxes' windows show their Japanese texts. Skipped where xvfb-run is missing;
// every run is bounded by a timeout.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "pages/player_fixture.h"
#include "support/xvfb_run.h"
#include "platform/text.h"

namespace belno {
namespace {

using testing::HaveXvfb;
using testing::PlayerTest;

// Rows of the screenshot between y0 and y1 (inside x0..x1) with dark text pixels.
int DarkRows(const std::string& png, int x0, int y0, int x1, int y1) {
  SDL_Surface* loaded = IMG_Load(png.c_str());
  if (!loaded) return -1;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  int rows = 0;
  for (int y = y0; y < y1 && y < s->h; ++y) {
    for (int x = x0; x < x1 && x < s->w; ++x) {
      const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
      if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) {
        ++rows;
        break;
      }
    }
  }
  SDL_FreeSurface(s);
  return rows;
}

// The colour 0xRRGGBB of one pixel of the screenshot.
uint32_t Pixel(const std::string& png, int x, int y) {
  SDL_Surface* loaded = IMG_Load(png.c_str());
  if (!loaded) return 0xFFFFFFFFu;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF;
  SDL_FreeSurface(s);
  return p;
}

// True when the rows [y0, y0 + h) of image a equal the rows [y1, y1 + h) of image b
// between x0 and x1.
bool SameRows(const std::string& a, int y0, const std::string& b, int y1, int h, int x0, int x1) {
  SDL_Surface* la = IMG_Load(a.c_str());
  SDL_Surface* lb = IMG_Load(b.c_str());
  bool same = la && lb;
  if (same) {
    SDL_Surface* sa = SDL_ConvertSurfaceFormat(la, SDL_PIXELFORMAT_RGB888, 0);
    SDL_Surface* sb = SDL_ConvertSurfaceFormat(lb, SDL_PIXELFORMAT_RGB888, 0);
    for (int dy = 0; dy < h && same; ++dy)
      for (int x = x0; x < x1 && same; ++x)
        same = static_cast<const uint32_t*>(sa->pixels)[(y0 + dy) * (sa->pitch / 4) + x] ==
               static_cast<const uint32_t*>(sb->pixels)[(y1 + dy) * (sb->pitch / 4) + x];
    SDL_FreeSurface(sa);
    SDL_FreeSurface(sb);
  }
  if (la) SDL_FreeSurface(la);
  if (lb) SDL_FreeSurface(lb);
  return same;
}

class DialogWindow : public PlayerTest {
 protected:
  // Usr/page.cmml: one object, `global`, of the class CLS from Usr/CLS.belno.
  void PutPage(const std::string& cls, const std::string& global) {
    Put("Usr/page.cmml", {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
                          "  <class name=\"" + cls + "\" src=\"" + cls + ".belno\"/>",
                          " </resourcelist>", " <resourcelist name=\"gen\">",
                          "  <generator className=\"" + cls + "\" name=\"" + global + "\"/>",
                          " </resourcelist>", "</resourcelist>"});
  }
  std::string OnDisplay(const std::string& script, int seconds = 60) {
    // captions: the captions of the visible windows (UTF-8); waitcaption TEXT: until a
    // window has that caption.
    root.Put("display.sh",
             "captions() { for w in $(xdotool search --onlyvisible --name '.*'); do"
             " xprop -id $w _NET_WM_NAME; done; }\n"
             "waitcaption() { i=0; while [ $i -lt 80 ]; do captions | grep -q \"\\\"$1\\\"\" &&"
             " return 0; sleep 0.25; i=$((i+1)); done; echo TIMEOUT $1; return 1; }\n"
             // focus TEXT: gives the keyboard to the window with that caption.
             "focus() { for w in $(xdotool search --onlyvisible --name '.*'); do"
             " xprop -id $w _NET_WM_NAME | grep -q \"\\\"$1\\\"\" &&"
             " xdotool windowfocus --sync $w; done; sleep 0.3; }\n"
             // shotwhen FILE X Y HEX: a picture of the screen once the pixel there has
             // that colour (a window is painted some time after its caption shows), or
             // the last one taken after 10 s.
             "shotwhen() { i=0; while [ $i -lt 40 ]; do import -window root \"$1\";"
             " [ \"$(convert \"$1\" -format \"%[hex:p{$2,$3}]\" info:)\" = \"$4\" ] && return 0;"
             " sleep 0.25; i=$((i+1)); done; echo NOT-PAINTED $1; }\n" +
                 script);
    return testing::RunOnXvfb(root.Posix("display.sh"), root.Posix(), "SDL_AUDIODRIVER=dummy",
                              seconds);
  }
};

TEST_F(DialogWindow, TypedJapaneseTextReturnsToTheScriptAndEscapeCancels) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  // Class sources are Shift-JIS.
  std::vector<std::string> asker = {
      "extends Sprite;",
      "b = new InputBox();",
      "b.open(\"名前\", \"名前を入力してください\", \"\");",
      "while (b.getStatus() == 0) update();",
      "print(\"status=\" + b.getStatus() + \" text=\" + b.getText() + \" len=\" + "
      "b.getText().length());",
      "s = new SelectBox();",
      "s.open(\"続けますか\", \"確認\", \"はい(&Y)\", \"いいえ(&N)\", \"三番\", null);",
      "while (s.getStatus() == 0) update();",
      "print(\"select=\" + s.getStatus());",
      "while (1) update();",
  };
  for (std::string& line : asker) line = platform::Utf8ToSjis(line);
  Put("Usr/Asker.belno", asker);
  PutPage("Asker", "$a");
  // The boxes take the keyboard when they open; the script waits until each has shown.
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" --console \"$R/Usr/page.cmml\" > \"$R/out.txt\" 2>&1 & P=$!\n"
      "waitcaption 名前; focus 名前; import -window root \"$R/a.png\"\n"
      // A character outside the keymap is typed by remapping a spare key first: one at a
      // time, with time between, so that a loaded machine does not lose one.
      "xdotool type --delay 60 'ab'; for c in 日 本; do sleep 0.3; xdotool type --delay 200 \"$c\";"
      " done; sleep 0.5; import -window root \"$R/b.png\"\n"
      "xdotool key Return\n"
      "i=0; while ! grep -q status= \"$R/out.txt\" && [ $i -lt 40 ]; do sleep 0.25; "
      "i=$((i+1)); done\n"
      "waitcaption 確認; focus 確認; import -window root \"$R/c.png\"; xdotool key Escape\n"
      "i=0; while ! grep -q select= \"$R/out.txt\" && [ $i -lt 40 ]; do sleep 0.25; "
      "i=$((i+1)); done\n"
      "kill $P; wait $P\n");
  const std::string printed = root.Get("out.txt");
  // Four characters: the script got the text as Shift-JIS (two bytes a kanji).
  EXPECT_NE(printed.find("status=1 text=ab日本 len=6"), std::string::npos) << printed << out;
  EXPECT_NE(printed.find("select=2"), std::string::npos) << printed << out;
  // The boxes sit centred on the screen: text rows in their upper halves.
  EXPECT_GT(DarkRows(root.Posix("b.png"), 370, 335, 650, 380), 8) << out;
  EXPECT_GT(DarkRows(root.Posix("c.png"), 350, 335, 670, 360), 8) << out;
}

// Seen: a box the game gave up on stayed on the screen and took what was typed.
// InputBox.close() and SelectBox.close() take the windows down; the script closes each
// box when the game picture is clicked.
TEST_F(DialogWindow, TheGameClosesItsBoxes) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  // The box has the keyboard, so the click is seen by the mouse rules (mouseDown of the
  // square under it), not by getkey.
  std::vector<std::string> closer = {
      "extends Sprite;",
      "function mouseDown(mx, my, l, r) { clicked = 1; }",
      "function waitClick() {",
      "  clicked = 0;",
      "  while (clicked == 0) { fillRect(0, 0, 100, 100, 255); update(); }",
      "}",
      "b = new InputBox();",
      "b.open(\"閉じる入力\", \"名前\", \"\");",
      "waitClick();",
      "b.close();",
      "print(\"input=\" + b.getStatus());",
      "s = new SelectBox();",
      "s.open(\"続けますか\", \"閉じる選択\", \"はい\", \"いいえ\", null, null);",
      "waitClick();",
      "s.close();",
      "print(\"select=\" + s.getStatus());",
      "while (1) update();",
  };
  for (std::string& line : closer) line = platform::Utf8ToSjis(line);
  Put("Usr/Closer.belno", closer);
  PutPage("Closer", "$c");
  // The boxes sit in the middle of the screen; the click goes to the picture's corner.
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" --console \"$R/Usr/page.cmml\" > \"$R/out.txt\" 2>&1 & P=$!\n"
      "gone() { i=0; while [ $i -lt 40 ]; do captions | grep -q \"\\\"$1\\\"\" || return 0;"
      " sleep 0.25; i=$((i+1)); done; return 1; }\n"
      "waitcaption 閉じる入力 && echo input-shown\n"
      "xdotool mousemove 285 135 click 1\n"
      "gone 閉じる入力 && echo input-gone\n"
      "waitcaption 閉じる選択 && echo select-shown\n"
      "xdotool mousemove 285 135 click 1\n"
      "gone 閉じる選択 && echo select-gone\n"
      "i=0; while ! grep -q select= \"$R/out.txt\" && [ $i -lt 40 ]; do sleep 0.25; "
      "i=$((i+1)); done\n"
      "kill $P; wait $P\n");
  const std::string printed = root.Get("out.txt");
  for (const char* seen : {"input-shown", "input-gone", "select-shown", "select-gone"})
    EXPECT_NE(out.find(seen), std::string::npos) << seen << "\n" << out << printed;
  EXPECT_NE(printed.find("input=2"), std::string::npos) << printed;
  EXPECT_NE(printed.find("select=-1"), std::string::npos) << printed;
}

// "&About.." of the help menu opens the about window with its Japanese labels, the
// numbers and the banner.
TEST_F(DialogWindow, AboutFromTheHelpMenu) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  Put("Usr/page.cmml", {"<resourcelist name=\"usr\">", "</resourcelist>"});
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" \"$R/Usr/page.cmml\" & P=$!\n"
      "waitcaption 'Belno System'; sleep 2; xdotool mousemove 515 111 click 1; sleep 0.5\n"
      "xdotool mousemove 520 170 click 1; waitcaption アプリケーション情報; sleep 0.5\n"
      "shotwhen \"$R/about.png\" 302 470 F0F0F0\n"
      "focus アプリケーション情報; xdotool key Return; sleep 1\n"
      "shotwhen \"$R/closed.png\" 302 470 000000\n"
      "kill $P; wait $P\n");
  // The labels' column (x 306..420) of the centred 427 x 305 window has text rows; after
  // Enter ("OK") the window is gone.
  EXPECT_GT(DarkRows(root.Posix("about.png"), 300, 235, 420, 360), 60) << out;
  EXPECT_EQ(Pixel(root.Posix("about.png"), 302, 470), 0xF0F0F0u) << out;
  EXPECT_EQ(Pixel(root.Posix("closed.png"), 302, 470), 0x000000u) << out;
}

// The debugger's "Start" and "Stop" open the profiler's result window, "測定結果", with its
// Japanese sort buttons and the table's header.
TEST_F(DialogWindow, ProfilerResultFromTheDebugger) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  Put("Usr/Br.belno", {"extends Sprite;", "breakExec();", "while (1) update();"});
  PutPage("Br", "$b");
  // "Start" and "Stop" sit at the end of the debugger's button row (y 162).
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" \"$R/Usr/page.cmml\" > \"$R/out.txt\" 2>&1 & P=$!\n"
      "waitcaption 停止中; sleep 0.5; import -window root \"$R/p0.png\"\n"
      "xdotool mousemove 707 162 click 1; sleep 0.5; xdotool mousemove 755 162 click 1\n"
      "waitcaption 測定結果 && echo result-shown; sleep 0.5\n"
      "import -window root \"$R/p.png\"\n"
      "kill $P; wait $P\n");
  EXPECT_NE(out.find("result-shown"), std::string::npos) << out << root.Get("out.txt");
  // The 460 x 400 window is centred at (282, 184), over the debugger: its buttons and
  // header have text where the debugger showed something else.
  EXPECT_GT(DarkRows(root.Posix("p.png"), 290, 200, 730, 260), 10) << out;
  EXPECT_FALSE(SameRows(root.Posix("p0.png"), 190, root.Posix("p.png"), 190, 70, 290, 730)) << out;
}

// The break lines of the console: the address each break stopped at and the next one.
struct BreakLine {
  std::string at, next;
};
std::vector<BreakLine> Breaks(const std::string& console) {
  std::vector<BreakLine> out;
  for (size_t p = console.find("break: "); p != std::string::npos;
       p = console.find("break: ", p + 1)) {
    const std::string line = console.substr(p + 7, console.find('\n', p) - p - 7);
    const size_t slash = line.find(" / ");
    out.push_back({line.substr(0, 8), slash == std::string::npos ? "" : line.substr(slash + 3, 8)});
  }
  return out;
}

// breakExec opens the debugger stopped ("停止中") with the listing at the next
// instruction; three clicks on "ステップ実行" advance three instructions; a click on a
// listing line and "まで実行" run to that line; "実行" lets the script finish.
TEST_F(DialogWindow, DebuggerStepsRunsToAnAddressAndContinues) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  Put("Usr/Br.belno", {"extends Sprite;", "i = 0;", "breakExec();", "i = i + 1;", "i = i + 2;",
                       "i = i + 3;", "print(\"i=\" + i);", "while (1) update();"});
  PutPage("Br", "$b");
  // The 640 x 480 window is centred at (192, 144): buttons at y 162, listing lines of 18
  // pixels from y 230 (below the line field and the maintenance row).
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" --console \"$R/Usr/page.cmml\" > \"$R/out.txt\" 2>&1 & P=$!\n"
      "waitcaption 停止中 && echo caption-stopped; sleep 0.5\n"
      "import -window root \"$R/s0.png\"\n"
      "for k in 1 2 3; do xdotool mousemove 333 162 click 1; sleep 0.4; done\n"
      "xdotool mousemove 300 311 click 1; sleep 0.3\n"
      "xdotool mousemove 570 162 click 1; sleep 0.5\n"
      "grep -c i= \"$R/out.txt\" | sed 's/^/printed=/'\n"
      "xdotool mousemove 405 162 click 1; sleep 1\n"
      "captions | grep -q '\"停止中\"' && echo still-stopped\n"
      "kill $P; wait $P\n",
      90);
  const std::string console = root.Get("out.txt");
  EXPECT_NE(out.find("caption-stopped"), std::string::npos) << out;
  EXPECT_GT(DarkRows(root.Posix("s0.png"), 204, 206, 550, 400), 100) << out;  // the listing
  const std::vector<BreakLine> breaks = Breaks(console);
  ASSERT_EQ(breaks.size(), 5u) << console;
  // Each step stops at the instruction the listing showed next.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(breaks[k].at, breaks[k - 1].next) << console;
  // The fifth listed line was copied and run to: the break is there.
  const size_t runTo = console.find("run to $");
  ASSERT_NE(runTo, std::string::npos) << console;
  EXPECT_EQ(breaks[4].at, console.substr(runTo + 8, 8)) << console;
  EXPECT_NE(breaks[4].at, breaks[3].at);
  EXPECT_NE(out.find("printed=0"), std::string::npos) << out;
  // "実行": the script ran to its end and the break is over.
  EXPECT_NE(console.find("i=6"), std::string::npos) << console;
  EXPECT_EQ(out.find("still-stopped"), std::string::npos) << out;
}

}  // namespace
}  // namespace belno
