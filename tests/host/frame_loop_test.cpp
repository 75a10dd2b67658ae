/*
 * Drives FrameLoop::Pass against RecordingHost, a FrameLoopHost that logs in order every call the
 * loop makes into the player, and checks that log, the step counts and the loop's state. Time is
 * fake: PassAt sets now_, which the loop reads, and fakeNow, which the profiler reads, to the same
 * value before each pass. The tests fix 17 ms per step with the remainder carried in TimeBase, a
 * cap of seven steps a pass, idle passes with their pause and resume snippets, page changes,
 * nested passes and the reporting of exceptions. Host() and the console hooks are global, so SetUp
 * and TearDown reset them.
 */
#include "host/frame_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/host_state.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace belno {
namespace {

// Read only by profiler_ through FakeClock; a step hook may move it alone to give the profiler's
// checkpoints a duration.
double fakeNow = 0;  // the profiler's clock in these tests
double FakeClock() {
  return fakeNow;
}

// Records, in order, what the loop asks of the subsystems behind it.
class RecordingHost : public FrameLoopHost {
 public:
  std::vector<std::string> log;
  bool bootProcess = true;
  bool stopped = false;
  bool pauseWhenInactive = false;
  bool active = true;
  bool designMode = false;
  bool pagePending = false;
  bool preempted = false;
  std::string caption, preemptedLabel, sourcePath;
  std::function<void(int step)> onStep;  // called inside RunBootStep with the step's number
  std::function<void()> onDraw;
  int steps = 0;

  bool HasBootProcess() override { return bootProcess; }
  bool DebuggerStopped() override { return stopped; }
  bool PauseWhenInactive() override { return pauseWhenInactive; }
  bool ApplicationActive() override { return active; }
  bool DesignMode() override { return designMode; }
  // One call is one step, logged with its budget; AcceptSprites() is read during the step, so only
  // a step allowed to build sprites gets the accept suffix.
  void RunBootStep(int32_t budget) override {
    ++steps;
    log.push_back("run " + std::to_string(budget) + (AcceptSprites() ? " accept" : ""));
    if (onStep) onStep(steps);
  }
  void SetDoDraw(int v) override { log.push_back("doDraw " + std::to_string(v)); }
  void FreeSprites() override { log.push_back("free"); }
  void ClearPreempted() override { preempted = false; }
  bool Preempted() override { return preempted; }
  bool PageChangePending() override { return pagePending; }
  void ApplyPageChange() override {
    log.push_back("apply page");
    pagePending = false;
  }
  void TickSynth() override { log.push_back("synth"); }
  void Sleep(int ms) override { log.push_back("sleep " + std::to_string(ms)); }
  void Draw() override {
    log.push_back("draw");
    if (onDraw) onDraw();
  }
  void EvalSnippet(const std::string& s) override { log.push_back(s); }
  std::string GcStatistics() override { return " gc"; }
  void SetDebugCaption(const std::string& t) override { caption = t; }
  void SetPreemptedLabel(const std::string& t) override { preemptedLabel = t; }
  std::string CurrentSourcePath() override { return sourcePath; }
  void ShowSplash(const std::string& c) override { log.push_back("splash " + c); }

  // Counts exact matches, so Count("splash ") finds only a splash with an empty path.
  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : log) n += e == entry;
    return n;
  }
};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 0;
    Host().autoRun = true;
    Host().suppressDraw = false;
    platform::SetMessageBoxSink([this](const std::string& s) { boxes_.push_back(s); });
    ConsoleHooks().lineListener = [this](const std::string& s) { lines_.push_back(s); };
  }
  void TearDown() override {
    Host().autoRun = false;
    Host().suppressDraw = false;
    platform::SetMessageBoxSink(nullptr);
    ConsoleHooks().lineListener = nullptr;
  }
  // A pass at `ms` after the loop was created.
  FrameLoop::PassResult PassAt(double ms) {
    now_ = ms;
    fakeNow = ms;
    return loop_.Pass();
  }

  double now_ = 0;
  RecordingHost host_;
  TTimeAnalyzer profiler_{&FakeClock};
  // Declared after host_ and profiler_ since members are built in declaration order and the loop
  // takes both when constructed.
  FrameLoop loop_{host_, [this] { return now_; }, &profiler_};
  std::vector<std::string> boxes_, lines_;
};

const std::string kRun = "run 123456";

TEST_F(FrameLoopTest, FiftyMsRunsTwoStepsOnlyTheLastBuildsThePicture) {
  FrameLoop::PassResult r = PassAt(50);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(r.steps, 2);
  // Only the last step runs with doDraw 1 and after free, so it alone builds sprites; synth, a
  // zero sleep and one draw follow once per pass, not per step.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"doDraw 0", kRun, "doDraw 1", "free",
                                                 kRun + " accept", "synth", "sleep 0", "draw"}));
  EXPECT_DOUBLE_EQ(loop_.TimeBase(), 34);  // 16 ms carry over
  EXPECT_EQ(loop_.History(), "2000000000");
  EXPECT_EQ(host_.caption, "0:2000000000 gc");
  EXPECT_EQ(host_.preemptedLabel, "not Preempted");
}

// Each case is measured from the previous base, and ticks are whole multiples of 17 ms: 136 ms are
// 8 ticks, so History shows '8', yet only 7 steps run while the base moves all 136 ms, dropping
// the surplus tick. 200 ms are 11 ticks, written as '0' + 11, and 10000 ms are 588 ticks, 9996 ms.
TEST_F(FrameLoopTest, TickArithmetic) {
  struct Case {
    double elapsed;
    int steps;
    double baseAdvance;
    char history;
  } cases[] = {
      {0, 0, 0, '0'},
      {10, 0, 0, '0'},
      {16.99, 0, 0, '0'},
      {17, 1, 17, '1'},
      {33.9, 1, 17, '1'},
      {50, 2, 34, '2'},
      {119, 7, 119, '7'},
      {135.9, 7, 119, '7'},
      {136, 7, 136, '8'},
      {200, 7, 187, ';'},
      {10000, 7, 9996, static_cast<char>('0' + 588)},
  };
  double base = 0;
  size_t pass = 0;
  for (const Case& c : cases) {
    host_.log.clear();
    FrameLoop::PassResult r = PassAt(base + c.elapsed);
    EXPECT_EQ(r.steps, c.steps) << c.elapsed;
    EXPECT_DOUBLE_EQ(loop_.TimeBase() - base, c.baseAdvance) << c.elapsed;
    EXPECT_EQ(host_.Count("draw"), c.steps > 0 ? 1 : 0) << c.elapsed;
    EXPECT_EQ(host_.Count("free"), c.steps > 0 ? 1 : 0) << c.elapsed;
    // Written cyclically: the eleventh pass overwrites the first character.
    EXPECT_EQ(loop_.History()[pass++ % 10], c.history) << c.elapsed;
    base = loop_.TimeBase();
  }
}

TEST_F(FrameLoopTest, FractionsCarryOverSoNoTickIsLost) {
  int total = 0;
  // A tick spans three or four passes of 5 ms, and the carried remainder keeps the sum exact: 1700
  // / 17 = 100.
  for (double t = 5; t <= 1700; t += 5) total += PassAt(t).steps;
  EXPECT_EQ(total, 100);  // 1700 ms are exactly 100 ticks, whatever the pass rhythm
  EXPECT_DOUBLE_EQ(loop_.TimeBase(), 1700);
}

TEST_F(FrameLoopTest, HistoryWrapsAfterTenPasses) {
  for (int i = 1; i <= 10; ++i) PassAt(17.0 * i);
  EXPECT_EQ(loop_.History(), "1111111111");
  // 204 is two ticks after the base 170 and overwrites position 0; 255 is three more and lands at
  // position 1.
  PassAt(170 + 34);
  PassAt(170 + 34 + 51);
  EXPECT_EQ(loop_.History(), "2311111111");
}

TEST_F(FrameLoopTest, PageChangeDuringSecondOfThreeStepsSkipsTheThirdAndTheDraw) {
  host_.onStep = [this](int step) {
    if (step == 2) {
      host_.pagePending = true;
      host_.log.push_back("request page");
    }
  };
  // 51 ms are three ticks; the request in step 2 stops step 3 and the draw, while synth and the
  // sleep still run and the page is applied last.
  FrameLoop::PassResult r = PassAt(51);
  EXPECT_EQ(r.steps, 2);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"doDraw 0", kRun, "doDraw 0", kRun, "request page",
                                                 "synth", "sleep 0", "apply page"}));
  EXPECT_FALSE(host_.pagePending);
}

TEST_F(FrameLoopTest, PageChangeIsAppliedAlsoByAnIdlePass) {
  Host().autoRun = false;
  host_.pagePending = true;
  EXPECT_TRUE(PassAt(17).done);
  EXPECT_EQ(host_.Count("apply page"), 1);
}

TEST_F(FrameLoopTest, AutoRunOffPausesOnceAndFollowsTheClock) {
  Host().autoRun = false;
  for (double t : {100.0, 200.0, 300.0}) {
    FrameLoop::PassResult r = PassAt(t);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.steps, 0);
    EXPECT_DOUBLE_EQ(loop_.TimeBase(), t);
  }
  // Only the first of three idle passes logs the pause snippet and a draw, and each moves the base
  // to now, so paused time is never owed as ticks.
  EXPECT_EQ(host_.log, (std::vector<std::string>{kPauseSnippet, "draw"}));
  EXPECT_TRUE(loop_.GamePaused());

  // Resuming brings no burst: only the ticks since the last idle pass run.
  host_.log.clear();
  Host().autoRun = true;
  // 20 ms after the last idle base of 300 make one tick, run after the resume snippet.
  FrameLoop::PassResult r = PassAt(320);
  EXPECT_EQ(r.steps, 1);
  EXPECT_EQ(host_.Count(kResumeSnippet), 1);
  EXPECT_EQ(host_.log.front(), kResumeSnippet);
  PassAt(340);
  EXPECT_EQ(host_.Count(kResumeSnippet), 1);
  EXPECT_FALSE(loop_.GamePaused());
}

TEST_F(FrameLoopTest, DesignModeNeverPausesOrResumes) {
  host_.designMode = true;
  Host().autoRun = false;
  PassAt(100);
  Host().autoRun = true;
  PassAt(200);
  EXPECT_EQ(host_.Count(kPauseSnippet) + host_.Count(kResumeSnippet), 0);
  EXPECT_FALSE(loop_.GamePaused());
}

TEST_F(FrameLoopTest, IdleConditions) {
  struct Case {
    const char* name;
    bool autoRun, bootProcess, stopped, pauseWhenInactive, active;
    bool idle;
  } cases[] = {
      {"stepping", true, true, false, false, true, false},
      {"auto-run off", false, true, false, false, true, true},
      {"no boot process", true, false, false, false, true, true},
      {"debugger break", true, true, true, false, true, true},
      {"inactive, pausing when inactive", true, true, false, true, false, true},
      {"active, pausing when inactive", true, true, false, true, true, false},
      {"inactive, not pausing", true, true, false, false, false, false},
  };
  // Each case starts 100 ms after the previous base, so a stepping pass runs 5 ticks and keeps 15
  // ms while an idle one moves the base to now. A stepping pass while inactive sleeps 100 ms
  // rather than 0.
  double t = 0;
  for (const Case& c : cases) {
    Host().autoRun = c.autoRun;
    host_.bootProcess = c.bootProcess;
    host_.stopped = c.stopped;
    host_.pauseWhenInactive = c.pauseWhenInactive;
    host_.active = c.active;
    host_.log.clear();
    t += 100;
    FrameLoop::PassResult r = PassAt(t);
    EXPECT_EQ(r.done, c.idle) << c.name;
    EXPECT_EQ(r.steps, c.idle ? 0 : 5) << c.name;  // 100 ms after the previous time base
    EXPECT_EQ(host_.Count("sleep 100"), !c.idle && !c.active ? 1 : 0) << c.name;
    EXPECT_DOUBLE_EQ(loop_.TimeBase(), c.idle ? t : t - 15) << c.name;
    t = loop_.TimeBase();
  }
}

TEST_F(FrameLoopTest, ReentrantCallDuringAPassIdles) {
  FrameLoop::PassResult nested{false, -1};
  host_.onStep = [&](int step) {
    if (step != 1) return;
    host_.pagePending = true;  // a page change queued before a dialog pumps messages
    EXPECT_TRUE(loop_.InPass());
    now_ = 60;
    nested = loop_.Pass();
    EXPECT_EQ(host_.Count("apply page"), 0) << "the boot process is still running";
  };
  FrameLoop::PassResult r = PassAt(51);
  EXPECT_TRUE(nested.done);
  EXPECT_EQ(nested.steps, 0);
  EXPECT_EQ(host_.steps, 1);  // the page change stopped the steps; no step ran nested
  EXPECT_EQ(r.steps, 1);
  EXPECT_EQ(host_.Count("apply page"), 1);
  EXPECT_EQ(host_.Count(kPauseSnippet), 1);  // a nested call pauses like any idle pass
  EXPECT_DOUBLE_EQ(loop_.TimeBase(), 60);    // and moves the time base to its now
  EXPECT_FALSE(loop_.InPass());
  // The next pass resumes the game and counts from the nested call's time base.
  host_.log.clear();
  // 77 is one tick after the nested base of 60; the outer pass's 51 ms are not counted again.
  EXPECT_EQ(PassAt(77).steps, 1);
  EXPECT_EQ(host_.Count(kResumeSnippet), 1);
}

TEST_F(FrameLoopTest, EscapedErrorIsReportedAndStopsTheLoopsSynthTicks) {
  // Draw comes after synth, so this throw ends a pass that has done all its other work; afterwards
  // InPass is false and checkpoints 45 to 47 are closed.
  host_.onDraw = [] { throw std::runtime_error("boom"); };
  host_.sourcePath = "Usr\\Player.belno";
  FrameLoop::PassResult r = PassAt(17);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(r.steps, 1);
  EXPECT_TRUE(loop_.ErrorFlag());
  EXPECT_FALSE(loop_.InPass());
  EXPECT_EQ(boxes_, (std::vector<std::string>{SJ("実行時エラー:") + "boom"}));
  EXPECT_EQ(host_.Count("splash Usr\\Player.belno"), 1);
  EXPECT_EQ(profiler_.Depth(45) + profiler_.Depth(46) + profiler_.Depth(47), 0);
  EXPECT_EQ(profiler_.Passes(46), 1);

  host_.onDraw = nullptr;
  host_.log.clear();
  r = PassAt(34);
  EXPECT_EQ(r.steps, 1);
  // Once ErrorFlag is set, later passes step and draw but no longer call TickSynth.
  EXPECT_EQ(host_.Count("synth"), 0);
  EXPECT_EQ(host_.Count("draw"), 1);  // drawing goes on
}

TEST_F(FrameLoopTest, InvalidOperationStopsDrawingWithoutADialog) {
  host_.onDraw = [] { throw EInvalidOperation("surface lost"); };
  PassAt(17);
  EXPECT_TRUE(boxes_.empty());
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back(), SJ("実行時エラー:") + "surface lost");
  // EInvalidOperation goes to the console with the same SJ prefix and sets Host().suppressDraw
  // instead of showing a box; later passes still step and build sprites but never call Draw.
  EXPECT_TRUE(Host().suppressDraw);
  EXPECT_EQ(host_.Count("splash "), 0);  // no current process, no splash

  host_.log.clear();
  EXPECT_EQ(PassAt(34).steps, 1);
  EXPECT_EQ(host_.Count("draw"), 0);
  EXPECT_EQ(host_.Count(kRun + " accept"), 1);
}

TEST_F(FrameLoopTest, ErrorInAStepLeavesTheCheckpointsAndAppliesThePageChange) {
  host_.onStep = [this](int) {
    host_.pagePending = true;
    throw std::runtime_error("native failed");
  };
  PassAt(51);
  EXPECT_EQ(host_.steps, 1);
  // The throw ends the pass after one step, yet the page change requested before it is applied.
  EXPECT_EQ(host_.Count("apply page"), 1);
  EXPECT_EQ(profiler_.Depth(45) + profiler_.Depth(47), 0);
  EXPECT_EQ(profiler_.Passes(47), 1);
}

TEST_F(FrameLoopTest, ProfilerCheckpointsOfAPass) {
  host_.onStep = [](int) { fakeNow += 3; };
  PassAt(100);  // 5 steps
  EXPECT_EQ(profiler_.Passes(45), 1);
  EXPECT_EQ(profiler_.Passes(46), 1);
  // Only the profiler's clock moves, 3 ms a step: checkpoint 47 is entered once per step, 5 × 3 =
  // 15 ms, and 45 once per pass around all of them.
  EXPECT_EQ(profiler_.Passes(47), 5);
  EXPECT_DOUBLE_EQ(profiler_.TotalMs(47), 15);
  EXPECT_DOUBLE_EQ(profiler_.TotalMs(45), 15);
}

TEST_F(FrameLoopTest, PreemptedIsClearedBeforeEachPassAndShown) {
  host_.onStep = [this](int) { host_.preempted = true; };
  PassAt(17);
  // ClearPreempted runs at the start of each pass, so the label shows only what the latest pass
  // set.
  EXPECT_EQ(host_.preemptedLabel, "Preempted");
  host_.onStep = nullptr;
  PassAt(34);
  EXPECT_EQ(host_.preemptedLabel, "not Preempted");
}

}  // namespace
}  // namespace belno
