// The frame loop: advances the game in fixed steps of 17 ms.
//
// Each call of Pass() is one pass: it works out how many 17 ms ticks have passed
// since the time base, runs that many steps of the boot process (at most seven;
// surplus ticks are dropped, the fraction of a tick is carried over), lets only
// the last step create sprites, ticks the synthesizer, sleeps briefly and draws
// once if the last step ran. The program entry calls it as the message loop's
// idle work and from a 50 ms timer.
//
// Everything the loop drives (the boot process, sprites, drawing, the
// synthesizer, page changes, globals, snippets) is reached through
// FrameLoopHost, whose defaults do nothing, so each subsystem plugs in its part.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/time_analyzer.h"

namespace belno {

// The snippets the game's frame manager receives at pause and resume.
inline constexpr const char* kPauseSnippet = "if($frameManager) $frameManager.doPause();";
inline constexpr const char* kResumeSnippet = "if($frameManager) $frameManager.doPauseEnd();";

class FrameLoopHost {
 public:
  virtual ~FrameLoopHost() = default;

  // --- When the loop steps
  virtual bool HasBootProcess() { return false; }
  virtual bool DebuggerStopped() { return false; }    // a break is in progress
  virtual bool PauseWhenInactive() { return false; }  // project parameter "deactivation_pause"
  virtual bool ApplicationActive() { return true; }
  virtual bool DesignMode() { return true; }  // set at program start until a page runs

  // --- One step
  // Before anything of a step (its sprites are still the last picture's): input arrives.
  virtual void BeforeStep() {}
  virtual void RunBootStep(int32_t /*budget*/) {}  // Run(BootProcess, budget)
  virtual void SetAcceptSprites(bool on) { acceptSprites_ = on; }
  virtual bool AcceptSprites() { return acceptSprites_; }
  virtual void SetDoDraw(int /*value*/) {}  // the global "$_doDraw"
  virtual void FreeSprites() {}
  virtual void ClearPreempted() {}
  virtual bool Preempted() { return false; }
  virtual bool PageChangePending() { return false; }
  virtual void ApplyPageChange() {}  // opens the page the project manager has queued

  // --- Around the steps
  virtual void TickSynth() {}  // CV.Tick: fill due sound buffers
  virtual void Sleep(int ms);  // the platform's sleep
  virtual void Draw() {}       // TFormScr.DrawAll
  virtual void EvalSnippet(const std::string& /*source*/) {}

  // The game's pause and resume: the frame manager is told, the screen redrawn.
  virtual void Pause() {
    EvalSnippet(kPauseSnippet);
    Draw();
  }
  virtual void Resume() {
    EvalSnippet(kResumeSnippet);
    Draw();
  }

  // --- What the debugger and splash windows show
  virtual std::string GcStatistics() { return std::string(); }
  virtual void SetDebugCaption(const std::string& /*text*/) {}
  virtual void SetPreemptedLabel(const std::string& /*text*/) {}
  // The source path of the current process's class when it has a recorded
  // position; empty otherwise.
  virtual std::string CurrentSourcePath() { return std::string(); }
  // Shows the splash window with `caption` (after an error escaped a pass).
  virtual void ShowSplash(const std::string& /*caption*/) {}

 private:
  bool acceptSprites_ = false;
};

class FrameLoop {
 public:
  static constexpr int kTickMs = 17;
  static constexpr int kMaxSteps = 7;
  static constexpr int32_t kStepBudget = 123456;
  static constexpr int kHistoryLength = 10;

  using Clock = std::function<double()>;

  // The time base starts at the clock's present time. Without a clock the
  // platform clock is used; without an analyzer the program's profiler.
  explicit FrameLoop(FrameLoopHost& host, Clock clock = nullptr, TTimeAnalyzer* profiler = nullptr);

  struct PassResult {
    bool done;  // true: the loop is idle; wait for the next message before calling again
    int steps;  // steps of the boot process run in this pass
  };
  PassResult Pass();

  // The last ten tick counts as '0' + count, written cyclically.
  const std::string& History() const { return history_; }
  double TimeBase() const { return timeBase_; }
  bool InPass() const { return inPass_; }
  bool ErrorFlag() const { return errorFlag_; }  // an error escaped a pass
  bool GamePaused() const { return paused_; }

  // PauseGame / ResumeGame: once per transition, and never in design mode.
  void PauseGame();
  void ResumeGame();

 private:
  bool ShouldIdle();
  void Step(int k);
  void HandleEscapedError(const std::string& message, bool invalidOperation);
  void Finish(bool nested);

  FrameLoopHost& host_;
  Clock clock_;
  TTimeAnalyzer& profiler_;
  double timeBase_;
  bool inPass_ = false;
  bool errorFlag_ = false;
  bool paused_ = false;
  std::string history_ = std::string(kHistoryLength, '0');
  int historyPos_ = 0;  // next character to write
};

}  // namespace belno
