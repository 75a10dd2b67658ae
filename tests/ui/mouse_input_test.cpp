// The mouse rules on their own: a fake hit test and a log of what they do.
#include "ui/mouse_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belno::ui {
namespace {

// Bundles a TMouse with hooks that write each call into `log` as text, so a test reads everything
// the mouse rules did from one string. The hit test answers with whatever `hits` holds.
struct MouseLog {
  TMouse mouse;
  std::vector<std::string> log;
  std::vector<TInstance*> hits;

  MouseLog() {
    TMouseHooks& h = mouse.Hooks();
    // The hit test ignores the coordinates, so every press sees the same `hits` list wherever it
    // lands.
    h.hitTest = [this](int32_t, int32_t) { return hits; };
    h.eval = [this](const std::string& s) { log.push_back(s); };
    h.setInt = [this](std::string_view n, int32_t v) {
      log.push_back(std::string(n) + "=" + std::to_string(v));
    };
    // Objects are logged only as "=obj", so tests can see that an object was set but not which
    // one.
    h.setObject = [this](std::string_view n, TInstance*) {
      log.push_back(std::string(n) + "=obj");
    };
    h.runPass = [this] { log.push_back("pass"); };
    h.singleStep = [this] { log.push_back("step"); };
    h.popupMenu = [this](int32_t x, int32_t y) {
      log.push_back("menu " + std::to_string(x) + "," + std::to_string(y));
    };
  }
  // Puts "|" after every entry, so an empty log gives "" and tests can assert that nothing
  // happened.
  std::string Joined() const {
    std::string s;
    for (const std::string& l : log) s += l + "|";
    return s;
  }
};

// Builds a context at `ms` milliseconds. Every other field keeps TMouseContext's defaults, which
// the start-up test overrides.
TMouseContext At(double ms, bool design = false) {
  TMouseContext c;
  c.nowMs = ms;
  c.designMode = design;
  return c;
}

// With no hits, the press evaluates one line through $_mouse_event and the release evaluates one
// inspect line. Because the pointer never moved while held, no $mouseX/$mouseY globals are
// written.
TEST(Mouse, PressAndReleaseWithoutMovingWriteNoPosition) {
  MouseLog m;
  m.mouse.Move(5, 6, At(0));
  m.mouse.Press(5, 6, TMouseButton::Left, At(10));
  m.mouse.Release(5, 6, TMouseButton::Left, At(20));
  EXPECT_EQ(m.Joined(),
            "$_tmp_cur_select=0;if ($_mouse_event) $_mouse_event.onDown (5,6,1,0);|"
            "if ($_tmp_cur_select) $_tmp_cur_select.inspect();|");
}

// Two hits and two presses give four mouseDown lines, each preceded by setting $_tmp_cur_select.
// After the right press the last two arguments read 0,1; once left is also held they read 1,1.
TEST(Mouse, EachOwnerHitGetsOneMouseDownWithTheButtonsHeld) {
  MouseLog m;
  int a = 0, b = 0;
  m.hits = {reinterpret_cast<TInstance*>(&a), reinterpret_cast<TInstance*>(&b)};
  m.mouse.Press(3, 4, TMouseButton::Right, At(0));
  m.mouse.Press(3, 4, TMouseButton::Left, At(0));
  EXPECT_EQ(m.Joined(),
            "$_tmp_cur_select=obj|$_tmp_cur_select.mouseDown(3,4,0,1);|"
            "$_tmp_cur_select=obj|$_tmp_cur_select.mouseDown(3,4,0,1);|"
            "$_tmp_cur_select=obj|$_tmp_cur_select.mouseDown(3,4,1,1);|"
            "$_tmp_cur_select=obj|$_tmp_cur_select.mouseDown(3,4,1,1);|");
  EXPECT_EQ(m.mouse.PressX(), 3);
  EXPECT_TRUE(m.mouse.RightPressed());
}

TEST(Mouse, ADragWritesThePositionsAndRunsAPassOnlyWhenItMoves) {
  MouseLog m;
  m.mouse.Move(10, 10, At(0));
  m.mouse.Press(10, 10, TMouseButton::Left, At(5));
  m.log.clear();
  m.mouse.Move(10, 10, At(10));  // held but not moved: nothing
  EXPECT_EQ(m.Joined(), "");
  // A move while a button is held, even one to the same spot, replaces the press position with the
  // kDragPress marker.
  EXPECT_EQ(m.mouse.PressX(), TMouse::kDragPress);
  // A real move of (4,2) writes the current position, the press start (10,10) as
  // $mouseSX/$mouseSY, the button flags, and then runs one pass.
  m.mouse.Move(14, 12, At(20));
  EXPECT_EQ(m.Joined(),
            "$mouseX=14|$mouseY=12|$mouseSX=10|$mouseSY=10|$leftButton=1|$rightButton=0|pass|");
  m.log.clear();
  // After more than a second without moves the drag starts again from here.
  m.mouse.Move(30, 30, At(2000));
  EXPECT_EQ(m.Joined(), "");
  m.mouse.Release(30, 30, TMouseButton::Left, At(2010));
  m.log.clear();
  m.mouse.Move(40, 40, At(2020));  // no button: no globals
  EXPECT_EQ(m.Joined(), "");
  // With no button held, PressX simply follows the pointer.
  EXPECT_EQ(m.mouse.PressX(), 40);
}

// RoundDownTo rounds toward negative infinity, not toward zero: 15 gives 8 and -1 gives -8.
TEST(Mouse, DesignModeRoundsToEightAndStepsTheDebugger) {
  EXPECT_EQ(RoundDownTo(15, 8), 8);
  EXPECT_EQ(RoundDownTo(16, 8), 16);
  EXPECT_EQ(RoundDownTo(-1, 8), -8);
  EXPECT_EQ(RoundDownTo(-8, 8), -8);
  MouseLog m;
  // In design mode even a buttonless move writes the snapped position: (13,21) becomes (8,16).
  m.mouse.Move(13, 21, At(0, true));
  EXPECT_EQ(m.Joined(), "$mouseX=8|$mouseY=16|");
  m.mouse.Press(13, 21, TMouseButton::Left, At(1, true));
  m.log.clear();
  // 27 snaps to 24, and the debugger is stepped twice where normal mode runs a pass.
  m.mouse.Move(27, 21, At(2, true));
  EXPECT_EQ(m.Joined(),
            "$mouseX=24|$mouseY=16|$mouseSX=8|$mouseSY=16|$leftButton=1|$rightButton=0|step|step|");
  EXPECT_EQ(m.mouse.PrevX(), 24);
}

TEST(Mouse, ARightClickInDesignModeOpensTheMenuOnlyNearThePress) {
  struct Case {
    int32_t releaseX, releaseY;
    bool moved;  // a move while held clears RightPressed's position
    bool menu;
  } cases[] = {
      {100, 100, false, true},
      {104, 104, false, true},
      {105, 104, false, false},
      {150, 100, true, false},
  };
  for (const Case& c : cases) {
    MouseLog m;
    m.mouse.Press(100, 100, TMouseButton::Right, At(0, true));
    if (c.moved) m.mouse.Move(c.releaseX, c.releaseY, At(1, true));
    m.log.clear();
    m.mouse.Release(c.releaseX, c.releaseY, TMouseButton::Right, At(2, true));
    EXPECT_EQ(m.Joined().find("menu") != std::string::npos, c.menu) << c.releaseX << m.Joined();
  }
}

TEST(Mouse, NothingHappensBeforeStartUpHasFinished) {
  MouseLog m;
  TMouseContext booting = At(0);
  booting.booting = true;
  booting.booted = false;
  // While booting and not yet booted, none of the three calls logs anything. A page-less context
  // likewise silences a move.
  m.mouse.Press(1, 1, TMouseButton::Left, booting);
  m.mouse.Move(2, 2, booting);
  m.mouse.Release(1, 1, TMouseButton::Left, booting);
  TMouseContext noPage = At(0);
  noPage.noPage = true;
  m.mouse.Move(2, 2, noPage);
  EXPECT_EQ(m.Joined(), "");
  // LeftDown stays false, so the ignored press was not even recorded.
  EXPECT_FALSE(m.mouse.LeftDown());
}

}  // namespace
}  // namespace belno::ui
