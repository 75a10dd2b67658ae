// The interpreter: executes compiled code on behalf of one process for a bounded
// number of steps. One step is one instruction.
//
// Run is re-entrant: a native called by a running process may run another process,
// and the outer run continues afterwards with its own step counters. A run-time error
// aborts only the process it happens in: it is reported with the process's call trace
// and a dialog, the process gets Status 2 and is killed, and Run returns normally.
#pragma once

#include <cstdint>
#include <string>

namespace belno {

class TProcess;

// Executes at most `steps` instructions of `process` (0 or fewer: 123456). Returns when
// the steps are used up (setting Preempted), the process yields or halts, or a run-time
// error aborts it. A halted process, one without a frame, and one whose run is already
// in progress further up (a native running its own process) return at once.
void Run(TProcess* process, int32_t steps);

// A process cut off by its step count this many Runs in a row, without yielding or
// ending, is reported by RunStep as stuck in an endless loop.
inline constexpr int32_t kLoopReportRuns = 3;

// Runs one step of a process that acts over time (an object's process, the boot
// process, a script's main loop): Run, then, when the process has now been cut off
// kLoopReportRuns times in a row, one line on the console and on stderr naming the
// object, the method and the source line it is looping in. The process goes on; it is
// reported again only after it has yielded or ended once.
void RunStep(TProcess* process, int32_t steps);

// The report RunStep makes for `process`: "Ship@3 has run 3 steps without pausing (an
// endless loop?) in Ship.move at Ship.belno:12".
std::string EndlessLoopText(const TProcess* process);

// Runs a short-lived process (a destructor, a "gc_mark" method) once with 123456 steps
// without spending the debugger's step budget.
void RunOnce(TProcess* process);

// How many runs began with no run in progress (a step of the game, a chunk of a script,
// a snippet the host evaluates; not RunOnce's short-lived runs), and how many steps all
// runs were granted: what nested runs cost is measured with these.
uint64_t TopLevelRunCount();
uint64_t GrantedSteps();

// Aborts a process that ran into one of the limits on nested runs (too deep, too many
// destructors). Such runs come in floods (every nested run after the first refused): the
// error is reported once for each top-level run, and the other processes end quietly.
void AbortAtLimit(TProcess* process, const std::string& text);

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
