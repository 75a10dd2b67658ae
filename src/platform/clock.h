// Time for the frame loop and the script clock natives.
//
// On a display the clock is monotonic wall time. Headless runs use a virtual
// clock that only the frame loop advances (17 ms per pass), so every pass runs
// exactly one step and runs are reproducible.
#pragma once

#include <cstdint>

namespace belno::platform {

// Milliseconds since an arbitrary start, as a double with sub-millisecond resolution.
double NowMs();

// Monotonic wall time in milliseconds, also in headless runs: for measuring, never for
// what scripts see.
double WallMs();

void UseVirtualClock(bool on);
bool VirtualClockInUse();
void AdvanceVirtualClock(double ms);

// Sleeps on the real clock; does nothing while the virtual clock is in use.
void SleepMs(int ms);

}  // namespace belno::platform
