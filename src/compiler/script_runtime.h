// Installs the interpreter behind the hooks through which host code runs scripts:
// snippet evaluation (resource wrappers, "onDestroy", global initial values, the
// frame manager's pause and resume), destructors of destroyed instances, the call
// trace of run-time error reports, and the collector (whose marking runs "gc_mark").
#pragma once

namespace belno {

class TDestructor;
struct TInstance;

void InstallScriptRuntime();

// Runs `destructor` for `instance` once in a short-lived process of its own (a
// destructor that suspends is not resumed). Errors are reported by that process.
void RunDestructor(TInstance* instance, TDestructor* destructor);

}  // namespace belno
