/*
 * Keeps a program-wide switch between steady wall time measured from static start-up and a virtual
 * time that only AdvanceVirtualClock moves. NowMs picks between them, and SleepMs returns at once
 * under the virtual clock.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace belno::platform {
namespace {
bool virtualClock = false;
double virtualNow = 0;
const auto startTime = std::chrono::steady_clock::now();
}  // namespace

double NowMs() {
  return virtualClock ? virtualNow : WallMs();
}

double WallMs() {
  auto d = std::chrono::steady_clock::now() - startTime;
  return std::chrono::duration<double, std::milli>(d).count();
}

void UseVirtualClock(bool on) {
  virtualClock = on;
}
bool VirtualClockInUse() {
  return virtualClock;
}
void AdvanceVirtualClock(double ms) {
  virtualNow += ms;
}

void SleepMs(int ms) {
  if (virtualClock) return;
  // A zero or negative wait still yields the thread.
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace belno::platform
