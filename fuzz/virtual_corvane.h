// The synthesizer driver the music targets play on: one for the whole run, on a virtual
// device whose clock is the returned time (advance it to let Tick() play).
#pragma once

#include <memory>

#include "fuzz_support.h"
#include "sound/corvane.h"
#include "sound/sound_device.h"

namespace belno::fuzz {

struct VirtualCorvane {
  double now = 0;
  sound::TCorvane* cv = nullptr;

  // Plays `ticks` steps of 17 ms.
  void Play(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      now += 17;
      cv->Tick();
    }
  }
};

inline VirtualCorvane& TheVirtualCorvane() {
  static VirtualCorvane* v = [] {
    Quiet();
    auto* made = new VirtualCorvane();
    made->cv = new sound::TCorvane(
        std::make_unique<sound::TVirtualSoundDevice>([made] { return made->now; }));
    return made;
  }();
  return *v;
}

}  // namespace belno::fuzz
