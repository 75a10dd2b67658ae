#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "sound/synthesizer.h"

namespace {

using belno::sound::TEnveloper;
using belno::sound::TVirtualSoundDevice;

// Ten busy channels (a sixteenth-note run with vibrato on each) and nine effects, filled
// in 17 ms steps as the frame loop does. The counter "realtime" is how many times faster
// than real time one core generates the sound.
void BM_FillTenChannelsNineEffects(benchmark::State& state) {
  double now = 0;
  TEnveloper synth(std::make_unique<TVirtualSoundDevice>([&] { return now; }));
  synth.SetBufferSize(20000);
  synth.Open();
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> tracks;
  for (int ch = 0; ch < 10; ++ch) {
    std::vector<uint8_t> t = {'d', 200, 'e', 3, 'f', static_cast<uint8_t>(ch * 9), 's', 1, 30, 40};
    const size_t loop = t.size();
    for (int n = 0; n < 16; ++n) {
      t.push_back(static_cast<uint8_t>(24 + (ch * 5 + n * 7) % 48));
      t.push_back(0x45);  // a sixteenth note at tempo 120
      t.push_back(0x0B);
    }
    const int32_t back = static_cast<int32_t>(loop) - static_cast<int32_t>(t.size());
    t.push_back('h');
    for (int i = 0; i < 4; ++i) t.push_back(static_cast<uint8_t>(static_cast<uint32_t>(back) >> (8 * i)));
    tracks.push_back(std::make_shared<const std::vector<uint8_t>>(std::move(t)));
    synth.SetTrack(ch, tracks.back());
  }
  const std::vector<uint8_t> effect(44100 * 4, 150);
  int64_t samples = 0;
  for (auto _ : state) {
    for (int slot = 1; slot < 10; ++slot)
      if (synth.Effects[slot].Remaining == 0) synth.PlayEffect(effect.data(), static_cast<int32_t>(effect.size()), 100);
    now += 17;
    const int32_t before = synth.FillEnd;
    synth.Fill();
    samples += (synth.FillEnd - before + synth.BufferLen) % synth.BufferLen;
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(samples) / 44100.0, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_FillTenChannelsNineEffects);

}  // namespace
