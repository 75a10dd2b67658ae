// The frame loop's view of the running game: the boot process, the globals it shares
// with the kernel's boot object, the pause and resume snippets and key input.
//
// The sprite list, the screen, the synthesizer, the project manager and the collector
// plug into the remaining steps through GameLoopHooks(); while a hook is unset its step
// does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/frame_loop.h"
#include "host/input_script.h"

namespace belno {

struct TGameLoopHooks {
  std::function<void()> freeSprites;        // FreeSprites: the last step builds afresh
  std::function<void(bool)> acceptSprites;  // AcceptSprites: only the last step makes sprites
  std::function<void()> draw;               // TFormScr.DrawAll
  std::function<void()> tickSynth;          // CV.Tick
  std::function<bool()> pauseWhenInactive;  // project parameter "deactivation_pause"
  std::function<bool()> pageChangePending;  // the project manager has queued a page
  std::function<void()> applyPageChange;    // opens the queued page
  std::function<std::string()> gcStatistics;
  std::function<bool()> debuggerStopped;  // the debugger is stopped at a break
};
TGameLoopHooks& GameLoopHooks();

class TGameLoopHost : public FrameLoopHost {
 public:
  // `input` (may be null) feeds key events before the steps they name.
  explicit TGameLoopHost(TInputScript* input = nullptr) : input_(input) {}

  bool HasBootProcess() override;
  bool DebuggerStopped() override;
  bool PauseWhenInactive() override;
  bool DesignMode() override;

  // Applies the input events of the coming step (the mouse's hit tests still see the
  // last picture's sprites).
  void BeforeStep() override;
  void RunBootStep(int32_t budget) override;
  void SetAcceptSprites(bool on) override;
  void SetDoDraw(int value) override;  // "$_doDraw"
  void FreeSprites() override;
  void ClearPreempted() override;
  bool Preempted() override;
  bool PageChangePending() override;
  void ApplyPageChange() override;

  void TickSynth() override;
  void Draw() override;
  void EvalSnippet(const std::string& source) override;

  std::string GcStatistics() override;
  // The source file of the code the current (else the boot) process is in.
  std::string CurrentSourcePath() override;

  // Steps of the boot process run so far.
  int64_t StepsRun() const { return stepsRun_; }

 private:
  TInputScript* input_;
  int64_t stepsRun_ = 0;
};

}  // namespace belno
