// A synthesizer on a virtual device whose clock the test drives, collecting every
// sample Fill generates in order.
#pragma once

#include <memory>
#include <vector>

#include "sound/synthesizer.h"

namespace belno::testing {

class SynthRig {
 public:
  explicit SynthRig(int32_t bufferSize = 4410) {
    auto device = std::make_unique<sound::TVirtualSoundDevice>([this] { return now_; });
    device_ = device.get();
    synth_ = std::make_unique<sound::TEnveloper>(std::move(device));
    synth_->SetBufferSize(bufferSize);
  }
  sound::TEnveloper& Synth() { return *synth_; }
  sound::TVirtualSoundDevice& Device() { return *device_; }
  double& Now() { return now_; }

  void Open() { synth_->Open(); }

  // Advances the clock in 10 ms steps (441 samples each) and fills after each step.
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) {
      now_ += 10;
      FillAndCollect();
    }
  }
  void FillAndCollect() {
    sound::TEnveloper& s = *synth_;
    const bool first = s.JustOpened;
    const int32_t from = s.FillEnd;
    s.Fill();
    const int32_t len = s.BufferLen;
    int32_t start = first ? (s.FillEnd + len - 1) % len : from;
    int32_t count = first ? 1 : (s.FillEnd - from + len) % len;
    for (int32_t i = 0; i < count; ++i) out_.push_back(s.Samples[(start + i) % len]);
  }
  const std::vector<uint8_t>& Out() const { return out_; }

  // A track from bytes.
  static sound::TTrackData Track(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  }

 private:
  double now_ = 0;
  sound::TVirtualSoundDevice* device_;
  std::unique_ptr<sound::TEnveloper> synth_;
  std::vector<uint8_t> out_;
};

}  // namespace belno::testing
