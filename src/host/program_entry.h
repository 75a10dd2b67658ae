// The player: opens the main window, starts up on its first paint and runs the
// message loop with the frame loop as its idle work.
#pragma once

#include "base/host_state.h"

namespace belno {

// Returns the process exit code.
int RunPlayer(const Options& options);

}  // namespace belno
