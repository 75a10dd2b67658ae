// `belno script FILE` and `belno compile FILE`: one class source, without a window.
//
// Both boot the kernel as the player does (no project, no page, no window, no sound)
// and compile FILE as one class whose "extends" line names its superclass. A source
// written in UTF-8 is converted to the system's Shift-JIS first.
//
// `script` then creates an instance (running its constructor) and runs the class's
// main code in a process, one step per Run: update() or suspend() ends a step, and the
// next step continues after it. Each step starts a new input frame for getkey, as the
// kernel's boot object does in a game, and applies the --input events of that step
// first; --frames N stops after N steps. The text of each print goes to stdout.
// Exit code: 0 when the main code ran to its end (or System.exit, or --frames ended
// it), 1 when FILE does not compile or the kernel cannot be used, 2 when a run-time
// error ended the main code (the message is on stderr) or the input file is bad.
//
// `compile` prints the code listing of the main code ("main:") and of each method of
// the class under a header line naming its kind, name, parameters and locals; exit
// code 0, 1 when FILE does not compile (the message and the byte offset on stderr), 2
// when it cannot be read.
#pragma once

#include <string>

#include "base/host_state.h"

namespace belno {

int ScriptCommand(const std::string& file, const Options& options);

// Boots the kernel as `script` and `compile` run it: pages and graphics installed (pattern
// sheets load, no window), message boxes headless, the virtual clock, start-up stages one
// and two, and not in design mode. No project, page, window or sound. Raises
// EKernelUnusable when the kernel cannot be used.
void BootWithoutPage();
int CompileCommand(const std::string& file, const Options& options);

}  // namespace belno
