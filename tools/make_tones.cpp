// Writes the synthesizer's wave table "tones.wdt" (3584 bytes): 96 waveforms of 32
// unsigned samples (128 = zero level), then 16 envelopes of 32 levels (0..15).
//
// Waveforms:
//   0..15   pulse, high for 16 - w of the 32 samples (0 is the square wave)
//   16..31  sine with its harmonic k = w - 15 added at half strength (16: pure sine)
//   32..47  triangle whose peak moves from the middle (32) to the end (47, a saw)
//   48..63  rising saw reduced to 16 - (w - 48) steps
//   64..79  pulse as 0..15 at half amplitude
//   80..94  sine, amplitude falling from 30 to 2
//   95      noise (the synthesizer rewrites it while it plays)
// Envelopes:
//   0 the built-in decay (31 - j) div 2      8 pluck
//   1 organ: full level throughout           9 tremolo
//   2 slow decay to half                     10 swell
//   3 fast decay                             11 hold, then release
//   4 very fast decay                        12..15 steady at 12, 9, 6, 3
//   5 attack, then hold
//   6 attack, then decay
//   7 piano: quick fall to a long tail
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLen = 32;
constexpr double kPi = 3.14159265358979323846;
constexpr int kAmp = 25;  // the built-in square's swing around 128

uint8_t Level(double v) {  // v in -1..1
  return static_cast<uint8_t>(std::clamp(128 + static_cast<int>(std::lround(v * kAmp)), 0, 255));
}

void Waveform(int w, uint8_t out[kLen]) {
  for (int i = 0; i < kLen; ++i) {
    const double t = static_cast<double>(i) / kLen;
    double v = 0;
    if (w < 16) {
      v = i < 16 - w ? 1 : -1;
    } else if (w < 32) {
      const int k = w - 15;
      v = (std::sin(2 * kPi * t) + (k > 1 ? 0.5 * std::sin(2 * kPi * k * t) : 0)) / (k > 1 ? 1.5 : 1);
    } else if (w < 48) {
      const double peak = (16.0 + (w - 32)) / kLen;  // 0.5 .. 0.97
      v = t < peak ? -1 + 2 * t / peak : 1 - 2 * (t - peak) / (1 - peak);
    } else if (w < 64) {
      const int steps = 16 - (w - 48);
      v = -1 + 2 * std::floor(t * steps) / std::max(1, steps - 1);
    } else if (w < 80) {
      v = (i < 16 - (w - 64) ? 1 : -1) * 0.5;
    } else if (w < 95) {
      v = std::sin(2 * kPi * t) * (30 - 2 * (w - 80)) / 30.0 * 30.0 / kAmp;
    } else {
      static uint32_t x = 0x9E3779B9u;
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      out[i] = static_cast<uint8_t>(90 + x % 78);
      continue;
    }
    out[i] = Level(std::clamp(v, -1.0 * 30 / kAmp, 1.0 * 30 / kAmp));
  }
}

int EnvelopeLevel(int e, int j) {
  switch (e) {
    case 0: return (31 - j) / 2;
    case 1: return 15;
    case 2: return std::max(7, 15 - j / 4);
    case 3: return std::max(0, 15 - j);
    case 4: return std::max(0, 15 - 2 * j);
    case 5: return std::min(15, 2 * j);
    case 6: return j < 8 ? 2 * j : std::max(0, 15 - (j - 8) * 15 / 23);
    case 7: return j < 6 ? 15 - j : std::max(4, 10 - (j - 6) / 4);
    case 8: {
      static const int pluck[] = {15, 10, 7, 5, 4, 3, 2, 2, 1, 1};
      return j < 10 ? pluck[j] : 0;
    }
    case 9: return j % 2 == 0 ? 15 : 11;
    case 10: return std::min(15, 4 + j / 3);
    case 11: return j < 24 ? 15 : std::max(0, 15 - (j - 23) * 2);
    default: return 12 - 3 * (e - 12);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: belno-make-tones OUTPUT\n");
    return 2;
  }
  std::vector<uint8_t> table(3584);
  for (int w = 0; w < 96; ++w) Waveform(w, table.data() + 32 * w);
  for (int e = 0; e < 16; ++e)
    for (int j = 0; j < 32; ++j) table[3072 + 32 * e + j] = static_cast<uint8_t>(std::clamp(EnvelopeLevel(e, j), 0, 15));
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(table.data(), 1, table.size(), f) != table.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "belno-make-tones: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
