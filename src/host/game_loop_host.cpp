/*
 * Implements the frame loop's host for the running game. The boot process and the globals
 * Preempted, DesignMode and "$_doDraw" are used directly. Sprites, drawing, the synthesizer, page
 * changes, the debugger state and collector statistics go through one shared TGameLoopHooks, and a
 * call whose hook is unset does nothing or answers false or empty. BeforeStep counts steps, so
 * input events reach the step they name, starting at 1.
 */
#include "host/game_loop_host.h"

#include "host/input_wiring.h"

#include "vm/globals.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/script_hooks.h"

namespace belno {

TGameLoopHooks& GameLoopHooks() {
  // Created on first use; every TGameLoopHost reads and every subsystem sets this same instance.
  static TGameLoopHooks hooks;
  return hooks;
}

bool TGameLoopHost::HasBootProcess() {
  return BootProcess != nullptr;
}

bool TGameLoopHost::DebuggerStopped() {
  return GameLoopHooks().debuggerStopped && GameLoopHooks().debuggerStopped();
}

bool TGameLoopHost::PauseWhenInactive() {
  return GameLoopHooks().pauseWhenInactive && GameLoopHooks().pauseWhenInactive();
}

bool TGameLoopHost::DesignMode() {
  return belno::DesignMode;
}

void TGameLoopHost::BeforeStep() {
  ++stepsRun_;
  // The count is raised first, so the first step applies the events numbered 1.
  if (input_) input_->ApplyUpTo(stepsRun_);
  InputHub().BeforeStep(stepsRun_);
}

void TGameLoopHost::RunBootStep(int32_t budget) {
  // Loading a page during a step may replace the boot process; each step runs the
  // one that exists when it starts.
  if (BootProcess) RunStep(BootProcess, budget);
}

void TGameLoopHost::SetAcceptSprites(bool on) {
  // The base keeps its own flag as well, so AcceptSprites() still answers when no hook is set.
  FrameLoopHost::SetAcceptSprites(on);
  if (GameLoopHooks().acceptSprites) GameLoopHooks().acceptSprites(on);
}

void TGameLoopHost::SetDoDraw(int value) {
  const TValue v = TValue::Int(value);
  SetGlobal("$_doDraw", &v);
}

void TGameLoopHost::FreeSprites() {
  if (GameLoopHooks().freeSprites) GameLoopHooks().freeSprites();
}

void TGameLoopHost::ClearPreempted() {
  belno::Preempted = false;
}

bool TGameLoopHost::Preempted() {
  return belno::Preempted;
}

bool TGameLoopHost::PageChangePending() {
  return GameLoopHooks().pageChangePending && GameLoopHooks().pageChangePending();
}

void TGameLoopHost::ApplyPageChange() {
  if (GameLoopHooks().applyPageChange) GameLoopHooks().applyPageChange();
}

void TGameLoopHost::TickSynth() {
  if (GameLoopHooks().tickSynth) GameLoopHooks().tickSynth();
}

void TGameLoopHost::Draw() {
  if (GameLoopHooks().draw) GameLoopHooks().draw();
}

void TGameLoopHost::EvalSnippet(const std::string& source) {
  belno::EvalSnippet(source);
}

std::string TGameLoopHost::GcStatistics() {
  return GameLoopHooks().gcStatistics ? GameLoopHooks().gcStatistics() : std::string();
}

std::string TGameLoopHost::CurrentSourcePath() {
  // Uses the current process if any, else the boot process. The result is empty when neither
  // exists, when it has no FP, or when its trace is empty; otherwise it is the innermost entry's
  // file.
  const TProcess* p = CurrentProcess ? CurrentProcess : BootProcess;
  if (!p || !p->FP) return std::string();
  const TTraceList trace = p->Trace();
  return trace.Empty() ? std::string() : trace.Entries().front().file;
}

}  // namespace belno
