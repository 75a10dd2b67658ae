// Music and sound files come from anywhere: random and mutated input must never crash,
// hang or read outside its data (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "sound/wav_loader.h"
#include "synth_rig.h"

namespace belno::sound {
namespace {

TEST(HostileInput, RandomCommandStreamsNeverHang) {
  std::mt19937 rng(1234);
  // Commands the synthesizer knows, so that streams get past the first byte often.
  const uint8_t known[] = {0, 45, 95, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                           'n', 'o', 'p', 'q', 'r', 's', 't', 255, 120};
  for (int round = 0; round < 40; ++round) {
    testing::SynthRig rig(2000);
    rig.Open();
    for (int ch = 0; ch < 10; ++ch) {
      std::vector<uint8_t> t(1 + rng() % 120);
      for (uint8_t& b : t) b = rng() % 3 == 0 ? known[rng() % sizeof known] : static_cast<uint8_t>(rng());
      rig.Synth().SetTrack(ch, testing::SynthRig::Track(t));
    }
    rig.Run(30);
    ASSERT_EQ(rig.Out().size(), 1u + 29 * 441) << round;
  }
}

TEST(HostileInput, MutatedWavFilesNeverReadOutside) {
  std::mt19937 rng(99);
  std::vector<uint8_t> base = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                               16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                               'd', 'a', 't', 'a', 0, 0, 0, 0};
  for (int i = 0; i < 64; ++i) base.push_back(static_cast<uint8_t>(i * 7));
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bytes = base;
    const int changes = 1 + rng() % 6;
    for (int k = 0; k < changes; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    bytes.resize(rng() % (bytes.size() + 1));
    auto w = TWavLoader::FromBytes(bytes);
    if (!w->Failed()) {
      ASSERT_EQ(static_cast<size_t>(w->Length), w->Buffer.size());
      auto padded = TWavLoader::CreatePadded(*w);
      ASSERT_EQ(static_cast<size_t>(padded->Length), padded->Buffer.size());
    }
  }
}

}  // namespace
}  // namespace belno::sound
