#include "sound/sound_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sound_test_support.h"

namespace belno::sound {
namespace {

TEST(SoundDevice, VirtualPositionFollowsTheClockWithTheFractionCarried) {
  double now = 0;
  TVirtualSoundDevice d([&] { return now; });
  std::vector<uint8_t> ring(1000, 128);
  int32_t result = 0;
  ASSERT_TRUE(d.Open(ring.data(), 1000, result));
  std::vector<int64_t> steps;
  int64_t last = 0;
  for (int i = 0; i < 10; ++i) {
    now += 17;
    const int64_t p = d.Position();
    steps.push_back(p - last);
    last = p;
  }
  EXPECT_EQ(last, 7497);  // 170 ms at 44100 Hz
  for (int64_t s : steps) EXPECT_TRUE(s == 749 || s == 750) << s;
}

TEST(SoundDevice, RecorderWritesPlayedSamplesAndSilenceWhileClosed) {
  testing::ScratchDir dir;
  double now = 0;
  TWavRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.Create(dir.File("r.wav"), error)) << error;
  TVirtualSoundDevice d([&] { return now; });
  d.SetRecorder(&rec);
  std::vector<uint8_t> ring(100);
  for (int i = 0; i < 100; ++i) ring[i] = static_cast<uint8_t>(i);
  int32_t result = 0;
  now = 5;  // time before the first opening is not recorded
  ASSERT_TRUE(d.Open(ring.data(), 100, result));
  now += 10;  // 441 samples: the ring four times and 41 more
  d.Close();
  now += 10;  // closed: 441 samples of silence
  ASSERT_TRUE(d.Open(ring.data(), 100, result));
  now += 1;
  d.FlushRecording();
  rec.Close();
  const auto b = testing::ReadBytes(dir.File("r.wav"));
  ASSERT_EQ(b.size(), 44u + 441 + 441 + 44);
  EXPECT_EQ(b[44 + 0], 0);
  EXPECT_EQ(b[44 + 440], 40);
  EXPECT_EQ(b[44 + 441], 128);
  EXPECT_EQ(b[44 + 881], 128);
  EXPECT_EQ(b[44 + 882], 0);  // the ring starts again from its first byte
  EXPECT_EQ(b[40] | b[41] << 8, 441 + 441 + 44);
  EXPECT_TRUE(testing::Sox(dir.File("r.wav") + " -n stat"));  // a WAV sox reads
}

// SDL's dummy driver consumes samples in real time, as a sound card would.
TEST(SoundDevice, SdlDevicePlaysTheRingThroughItsCallback) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  testing::ScratchDir dir;
  TWavRecorder rec;
  std::string error;
  ASSERT_TRUE(rec.Create(dir.File("s.wav"), error));
  TSdlSoundDevice d;
  d.SetRecorder(&rec);
  std::vector<uint8_t> ring(4410, 77);
  int32_t result = 0;
  ASSERT_TRUE(d.Open(ring.data(), 4410, result)) << d.Detail();
  int64_t p = 0;
  for (int i = 0; i < 100 && p < 4410; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p = d.Position();
  }
  EXPECT_GE(p, 4410);
  d.Close();
  rec.Close();
  const auto b = testing::ReadBytes(dir.File("s.wav"));
  ASSERT_GT(b.size(), 44u + 4410);
  EXPECT_EQ(b[44], 77);
  EXPECT_EQ(b[44 + 4409], 77);
}

// Seen: without a sound device a windowed --wav-out wrote a 44-byte WAV. When no device
// opens, the SDL device plays the ring by the clock: the recording holds the samples a
// virtual device of the same clock holds, and it says once why it stands in.
TEST(SoundDevice, SdlDeviceWithoutADeviceRecordsWhatTheVirtualOneDoes) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "belno-no-such-driver");
  testing::ScratchDir dir;
  std::vector<uint8_t> ring(1000);
  for (int i = 0; i < 1000; ++i) ring[i] = static_cast<uint8_t>(i * 7);
  auto record = [&](TSoundDevice& d, const std::string& name, double& now) {
    TWavRecorder rec;
    std::string error;
    EXPECT_TRUE(rec.Create(dir.File(name), error)) << error;
    d.SetRecorder(&rec);
    int32_t result = 0;
    now = 3;
    EXPECT_TRUE(d.Open(ring.data(), 1000, result)) << d.Detail();
    now += 170;
    d.Position();
    d.Close();
    now += 20;  // closed: silence
    EXPECT_TRUE(d.Open(ring.data(), 1000, result)) << d.Detail();
    now += 51;
    d.FlushRecording();
    rec.Close();
    return testing::ReadBytes(dir.File(name));
  };
  double sdlNow = 0, virtualNow = 0;
  TSdlSoundDevice sdl([&] { return sdlNow; });
  TVirtualSoundDevice virtualDevice([&] { return virtualNow; });
  const auto standIn = record(sdl, "standin.wav", sdlNow);
  const auto expected = record(virtualDevice, "virtual.wav", virtualNow);
  EXPECT_TRUE(sdl.StandsIn());
  ASSERT_EQ(expected.size(), 44u + SamplesAt(241));
  EXPECT_EQ(standIn, expected);
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

}  // namespace
}  // namespace belno::sound
