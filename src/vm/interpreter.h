// The interpreter: executes compiled code on behalf of one process for a bounded
// number of steps. One step is one instruction.
//
// Run is re-entrant: a native called by a running process may run another process,
// and the outer run continues afterwards with its own step counters. A run-time error
// aborts only the process it happens in: it is reported with the process's call trace
// and a dialog, the process gets Status 2 and is killed, and Run returns normally.
#pragma once

#include <cstdint>

namespace belno {

class TProcess;

// Executes at most `steps` instructions of `process` (0 or fewer: 123456). Returns when
// the steps are used up (setting Preempted), the process yields or halts, or a run-time
// error aborts it. A halted process, one without a frame, and one whose run is already
// in progress further up (a native running its own process) return at once.
void Run(TProcess* process, int32_t steps);

// Runs a short-lived process (a destructor, a "gc_mark" method) once with 123456 steps
// without spending the debugger's step budget.
void RunOnce(TProcess* process);

// Whether Run would refuse to start another nested run (it aborts the process instead).
bool RunNestingExhausted();

// Entered by Run when StepBudget drops to 0 or below; it returns once the debugger has
// given a new budget. Without a debugger a zero budget lifts the limit.
using DebugBreakProc = void (*)();

struct TInterpreterHooks {
  DebugBreakProc debugBreak = nullptr;
};
TInterpreterHooks& InterpreterHooks();

}  // namespace belno
