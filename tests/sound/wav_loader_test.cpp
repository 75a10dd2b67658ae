/*
 * Checks that TWavLoader turns WAV data, from sox-made files or headers built in memory, into
 * unsigned 8-bit samples at 44100 Hz. Only the left channel is kept, 16-bit values become v / 256
 * + 128, and each frame repeats 44100 / rate times. Broken or oversized input is reported through
 * NoFormat, NoData or OpenFailed with Length 0, and CreatePadded extends a sound to a power of two
 * ending in silence.
 */
#include "sound/wav_loader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sound_test_support.h"

namespace belno::sound {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::Sox;
using testing::WriteBytes;

// A canonical 44-byte header followed by `data`.
std::vector<uint8_t> WavBytes(int channels, int rate, int bits, const std::vector<uint8_t>& data,
                              int blockAlign = -1) {
  // Bytes per frame when none is given: 2 channels of 16 bits give 4.
  if (blockAlign < 0) blockAlign = channels * bits / 8;
  std::vector<uint8_t> b;
  auto put = [&](const char* s) {
    while (*s) b.push_back(static_cast<uint8_t>(*s++));
  };
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put("RIFF");
  // The RIFF size counts what follows its field: 4 bytes for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header, plus the data.
  le(36 + data.size(), 4);
  put("WAVEfmt ");
  // The format chunk is 16 bytes: tag 1 (PCM), channels, rate, bytes per second, block align and
  // bits.
  le(16, 4);
  le(1, 2);
  le(channels, 2);
  le(rate, 4);
  le(rate * blockAlign, 4);
  le(blockAlign, 2);
  le(bits, 2);
  put("data");
  le(data.size(), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(WavLoader, StereoSixteenBitAtHalfRateKeepsTheLeftChannelTwice) {
  ScratchDir dir;
  const std::string path = dir.File("s.wav");
  // Left a sine, right silence: the right channel must not leak in.
  ASSERT_TRUE(Sox("-r 22050 -n -D -r 22050 -c 2 -b 16 " + path + " synth 1000s sine 440 remix 1 0"));
  const std::vector<uint8_t> file = ReadBytes(path);
  TWavLoader w(path);
  ASSERT_FALSE(w.Failed());
  EXPECT_EQ(w.Channels, 2);
  EXPECT_EQ(w.SampleRate, 22050);
  ASSERT_EQ(w.Length, 2000);
  // Expected bytes from the file's own left samples.
  const size_t start = file.size() - 4000;
  bool audible = false;
  for (int j = 0; j < 1000; ++j) {
    const int16_t v = static_cast<int16_t>(file[start + 4 * j] | file[start + 4 * j + 1] << 8);
    // v = 12800 gives 50 + 128 = 178.
    const uint8_t expected = static_cast<uint8_t>(v / 256 + 128);
    ASSERT_EQ(w.Data()[2 * j], expected) << j;
    ASSERT_EQ(w.Data()[2 * j + 1], expected) << j;
    // A silent left channel would also match, so at least one sample must stand more than 28 away
    // from 128.
    audible |= expected < 100 || expected > 156;
  }
  EXPECT_TRUE(audible);
}

TEST(WavLoader, EightBitMonoConvertsThroughSixteenBits) {
  // 11025 Hz repeats each frame four times; 0 -> 0, 255 -> 255, 128 -> 128.
  auto w = TWavLoader::FromBytes(WavBytes(1, 11025, 8, {0, 128, 255, 1}));
  ASSERT_FALSE(w->Failed());
  // Four frames at 11025 Hz each repeat 44100 / 11025 = 4 times.
  ASSERT_EQ(w->Length, 16);
  const uint8_t expected[] = {0, 0, 0, 0, 128, 128, 128, 128, 255, 255, 255, 255, 1, 1, 1, 1};
  EXPECT_EQ(0, std::memcmp(w->Data(), expected, 16));
}

TEST(WavLoader, NegativeSixteenBitValuesTruncateTowardZero) {
  // -1 div 256 = 0 -> 128; -256 -> 127; 255 -> 128; 32767 -> 255; -32768 -> 0.
  auto w = TWavLoader::FromBytes(
      WavBytes(1, 44100, 16, {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x7F, 0x00, 0x80}));
  ASSERT_EQ(w->Length, 5);
  const uint8_t expected[] = {128, 127, 128, 255, 0};
  EXPECT_EQ(0, std::memcmp(w->Data(), expected, 5));
}

TEST(WavLoader, RatesAboveTheOutputRateGiveNoSamples) {
  ScratchDir dir;
  const std::string path = dir.File("hi.wav");
  ASSERT_TRUE(Sox("-r 48000 -n -D -r 48000 -c 1 -b 16 " + path + " synth 500s sine 1000"));
  TWavLoader w(path);
  EXPECT_FALSE(w.Failed());
  // 48000 Hz input is not a failure, but it yields no samples.
  EXPECT_EQ(w.Length, 0);
}

// A rate of a few hertz repeats each frame 44100 / rate times: a small file must not ask
// for gigabytes. What stays under the limit converts; what would pass it is refused.
TEST(WavLoader, AVeryLowRateCannotBlowTheSoundUp) {
  const std::vector<uint8_t> frames(100000, 200);
  // At 1 Hz each of 100000 frames would repeat 44100 times, about 4.4 billion bytes, so the file
  // is refused as having no usable format.
  auto huge = TWavLoader::FromBytes(WavBytes(1, 1, 8, frames));
  EXPECT_TRUE(huge->Failed());
  EXPECT_TRUE(huge->NoFormat);
  EXPECT_EQ(huge->Length, 0);
  auto fits = TWavLoader::FromBytes(WavBytes(1, 100, 8, std::vector<uint8_t>(1000, 200)));
  EXPECT_FALSE(fits->Failed());
  // At 100 Hz each frame repeats 441 times.
  EXPECT_EQ(fits->Length, 441 * 1000);
}

TEST(WavLoader, PaddedCopyIsAPowerOfTwoEndingInSilence) {
  ScratchDir dir;
  const std::string path = dir.File("p.wav");
  ASSERT_TRUE(Sox("-r 44100 -n -D -r 44100 -c 1 -b 8 " + path + " synth 1000s square 441 vol 0.9"));
  TWavLoader w(path);
  ASSERT_EQ(w.Length, 1000);
  auto padded = TWavLoader::CreatePadded(w);
  EXPECT_EQ(padded->Length, 1024);
  EXPECT_EQ(padded->Bits, 10);
  // Only the first 999 samples match: the source's last sample becomes silence, as do the 24 added
  // ones.
  EXPECT_EQ(0, std::memcmp(padded->Data(), w.Data(), 999));
  for (int i = 999; i < 1024; ++i) EXPECT_EQ(padded->Data()[i], 128) << i;
  int silent = 0;
  while (silent < 1024 && padded->Data()[1023 - silent] == 128) ++silent;
  // At least 25 silent samples end the copy: the replaced last one and the 24 added.
  EXPECT_GE(silent, 25);

  struct {
    int32_t length, padded, bits;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 2}, {1024, 1024, 10}, {1025, 2048, 11}};
  for (auto c : cases) {
    auto src = TWavLoader::FromBytes(WavBytes(1, 44100, 8, std::vector<uint8_t>(c.length, 200)));
    auto p = TWavLoader::CreatePadded(*src);
    EXPECT_EQ(p->Length, c.padded) << c.length;
    EXPECT_EQ(p->Bits, c.bits) << c.length;
  }
}

TEST(WavLoader, BrokenFilesFailWithTheirFlag) {
  std::vector<uint8_t> good = WavBytes(1, 22050, 16, std::vector<uint8_t>(200, 7));
  auto noData = good;
  // In the canonical header the data marker starts at byte 36 and "WAVEfmt " at byte 8.
  std::memcpy(noData.data() + 36, "dat_", 4);
  auto noFormat = good;
  std::memcpy(noFormat.data() + 8, "WAVEfmx ", 8);
  // 30 bytes end inside the format chunk.
  std::vector<uint8_t> truncatedFormat(good.begin(), good.begin() + 30);
  auto lyingSizes = good;
  // Offsets 4, 16 and 40 hold the RIFF, format and data sizes; all become 0xFFFFFFFF, yet the
  // sound loads: 200 bytes of 16-bit mono at 22050 Hz are 100 frames, each repeated twice.
  for (int i : {4, 5, 6, 7, 16, 17, 18, 19, 40, 41, 42, 43}) lyingSizes[i] = 0xFF;
  std::vector<uint8_t> markerAtEnd = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};

  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool noFormat, noData;
    int32_t length;
  } cases[] = {
      {"no data marker", noData, false, true, 0},
      {"no format marker", noFormat, true, false, 0},
      {"format cut short", truncatedFormat, true, false, 0},
      {"marker at the very end", markerAtEnd, true, false, 0},
      {"empty file", {}, true, false, 0},
      {"zero block align", WavBytes(1, 22050, 16, {1, 2, 3, 4}, 0), true, false, 0},
      {"zero rate", WavBytes(1, 0, 16, {1, 2, 3, 4}), true, false, 0},
      {"block align too small for 16 bits", WavBytes(1, 44100, 16, {1, 2, 3}, 1), false, true, 0},
      {"half a frame", WavBytes(2, 44100, 16, {1, 2}), false, true, 0},
      {"data marker with nothing after it", WavBytes(1, 44100, 8, {}), false, true, 0},
      {"size fields lying", lyingSizes, false, false, 200},
  };
  for (auto& c : cases) {
    auto w = TWavLoader::FromBytes(c.bytes);
    EXPECT_EQ(w->NoFormat, c.noFormat) << c.name;
    EXPECT_EQ(w->NoData, c.noData) << c.name;
    EXPECT_EQ(w->Length, c.length) << c.name;
  }
}

TEST(WavLoader, MissingFileFailsToOpen) {
  TWavLoader w("/nonexistent/belno.wav");
  EXPECT_TRUE(w.OpenFailed);
  EXPECT_TRUE(w.Failed());
}

}  // namespace
}  // namespace belno::sound
