#include "host/frame_loop.h"

#include <cmath>
#include <exception>

#include "base/console.h"
#include "base/host_state.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace belno {
namespace {

// Checkpoints of one pass, of its drawing part and of one virtual-machine step.
constexpr int kPassCheckpoint = 45;
constexpr int kDrawCheckpoint = 46;
constexpr int kStepCheckpoint = 47;

// Whole ticks in `elapsed` ms, truncated toward zero. A clock that jumps absurdly
// far cannot overflow the count.
int64_t WholeTicks(double elapsed) {
  if (!std::isfinite(elapsed)) return 0;
  double ticks = std::trunc(elapsed / FrameLoop::kTickMs);
  if (ticks > 1e12) ticks = 1e12;
  if (ticks < -1e12) ticks = -1e12;
  return static_cast<int64_t>(ticks);
}

}  // namespace

void FrameLoopHost::Sleep(int ms) {
  platform::SleepMs(ms);
}

FrameLoop::FrameLoop(FrameLoopHost& host, Clock clock, TTimeAnalyzer* profiler)
    : host_(host),
      clock_(clock ? std::move(clock) : Clock(&platform::NowMs)),
      profiler_(profiler ? *profiler : Profiler()),
      timeBase_(clock_()) {}

void FrameLoop::PauseGame() {
  if (host_.DesignMode() || paused_) return;
  paused_ = true;
  host_.Pause();
}

void FrameLoop::ResumeGame() {
  if (host_.DesignMode() || !paused_) return;
  paused_ = false;
  host_.Resume();
}

// A nested call (a dialog or message pumping inside a pass) idles too, so the
// boot process is never run from inside its own step.
bool FrameLoop::ShouldIdle() {
  return !Host().autoRun || host_.DebuggerStopped() || !host_.HasBootProcess() || inPass_ ||
         (host_.PauseWhenInactive() && !host_.ApplicationActive());
}

FrameLoop::PassResult FrameLoop::Pass() {
  if (ShouldIdle()) {
    const bool nested = inPass_;
    // The time base follows the clock while idle, so resuming brings no burst of steps.
    timeBase_ = clock_();
    try {
      PauseGame();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
    Finish(nested);
    return {true, 0};
  }

  inPass_ = true;
  int ran = 0;
  try {
    ResumeGame();
    host_.ClearPreempted();
    {
      ProfileScope pass(profiler_, kPassCheckpoint);
      const int64_t n = WholeTicks(clock_() - timeBase_);
      history_[historyPos_] = static_cast<char>('0' + n);
      historyPos_ = (historyPos_ + 1) % kHistoryLength;
      timeBase_ += static_cast<double>(n) * kTickMs;  // the fraction of a tick carries over

      const int steps = n < kMaxSteps ? static_cast<int>(n) : kMaxSteps;
      host_.SetAcceptSprites(false);
      for (int k = steps; k >= 1; --k) {
        ++ran;
        Step(k);
        if (host_.PageChangePending()) break;
      }
      if (!errorFlag_) host_.TickSynth();
    }
    if (!host_.ApplicationActive()) host_.Sleep(100);
    host_.Sleep(0);
    {
      ProfileScope draw(profiler_, kDrawCheckpoint);
      // Only a pass whose last step ran has a fresh picture to show.
      if (host_.AcceptSprites() && !Host().suppressDraw) host_.Draw();
    }
    host_.SetDebugCaption("0:" + history_ + host_.GcStatistics());
  } catch (const EInvalidOperation& e) {
    HandleEscapedError(e.what(), true);
  } catch (const std::exception& e) {
    HandleEscapedError(e.what(), false);
  } catch (...) {
    HandleEscapedError("unknown exception", false);
  }
  inPass_ = false;
  Finish(false);
  return {false, ran};
}

// Only the last step of a pass builds the picture: it alone may create sprites,
// and it starts from an empty sprite list.
void FrameLoop::Step(int k) {
  const bool last = k == 1;
  host_.BeforeStep();
  host_.SetAcceptSprites(last);
  if (last) {
    host_.SetDoDraw(1);
    host_.FreeSprites();
  } else {
    host_.SetDoDraw(0);
  }
  ProfileScope step(profiler_, kStepCheckpoint);
  host_.RunBootStep(kStepBudget);
}

// The loop keeps stepping after an escaped error, but without its own synthesizer
// ticks; a window-system failure also stops drawing instead of raising a dialog
// every pass.
void FrameLoop::HandleEscapedError(const std::string& message, bool invalidOperation) {
  errorFlag_ = true;
  const std::string text = SJ("実行時エラー:") + message;
  if (invalidOperation) {
    Host().suppressDraw = true;
    ConsolePrint(text);
  } else {
    ReportError(text, nullptr, true);
  }
  const std::string source = host_.CurrentSourcePath();
  if (!source.empty()) host_.ShowSplash(source);
}

// The end of every pass. A pending page change is applied only by an outermost
// pass: loading a page destroys the boot process, which a nested call (from a
// dialog or a debugger break) would pull from under the step still running it.
void FrameLoop::Finish(bool nested) {
  if (!nested && !host_.DebuggerStopped()) {
    try {
      if (host_.PageChangePending()) host_.ApplyPageChange();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
  }
  host_.SetPreemptedLabel(host_.Preempted() ? "Preempted" : "not Preempted");
}

}  // namespace belno
