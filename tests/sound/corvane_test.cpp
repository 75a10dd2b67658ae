/*
 * Drives TCorvane on a virtual sound device whose clock the test advances, and the sound manager
 * on the platform's virtual clock with its output recorded to a WAV file. Music files are built
 * byte by byte with Cvn, so a test can set the version, the channel count and track lengths that
 * disagree with their data. Checks cover load status codes, device failure and retry, freeing
 * sound effects, wave tables, tempo carried across music, and what the recording holds after sound
 * is switched off.
 */
#include "sound/corvane.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sound/music_text.h"
#include "sound/sound_manager.h"
#include "sound_test_support.h"
#include "storage/stream_error.h"

namespace belno::sound {
namespace {

using testing::ScratchDir;
using testing::WriteBytes;

// Lays out a little-endian 32-bit version, one byte of track count, then each track as a
// little-endian 32-bit length followed by its bytes; the count need not match the tracks given.
std::vector<uint8_t> Cvn(int32_t version, int count, const std::vector<std::vector<uint8_t>>& tracks) {
  std::vector<uint8_t> b;
  auto le = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  le(version);
  b.push_back(static_cast<uint8_t>(count));
  for (const auto& t : tracks) {
    le(static_cast<int32_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
  }
  return b;
}

// A driver on a virtual device with a clock of the test's own.
struct Rig {
  double now = 0;
  // The device reads time from now, so time moves only when Run adds 17 ms per Tick.
  TCorvane cv{std::make_unique<TVirtualSoundDevice>([this] { return now; })};
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) {
      now += 17;
      cv.Tick();
    }
  }
};

// The last two bytes are the length little-endian: 0x10 + 0x27 * 256 = 10000.
const std::vector<uint8_t> kNote = {'d', 255, 45, 0x10, 0x27};  // note 45 for 10000 units

TEST(Corvane, MusicStatusCodes) {
  ScratchDir dir;
  std::vector<std::vector<uint8_t>> ten(10);
  ten[0] = kNote;
  WriteBytes(dir.File("ok.cvn"), Cvn(1200, 10, ten));
  WriteBytes(dir.File("new.cvn"), Cvn(1201, 10, ten));
  WriteBytes(dir.File("nine.cvn"), Cvn(1200, 9, std::vector<std::vector<uint8_t>>(9)));
  auto lying = Cvn(1200, 10, {});
  // The declared length is 0x00100000 = 1048576 bytes, but no track data follows.
  for (int v : {0x00, 0x00, 0x10, 0x00}) lying.push_back(static_cast<uint8_t>(v));  // 1 MB track
  WriteBytes(dir.File("lying.cvn"), lying);
  Rig rig;
  EXPECT_EQ(rig.cv.LoadMusic(dir.File("missing.cvn")), kStatusNoFile);
  EXPECT_EQ(rig.cv.LoadMusic(dir.File("ok.cvn")), kStatusOk);
  EXPECT_EQ(rig.cv.LoadMusic(dir.File("new.cvn")), kStatusNewVersion);
  rig.cv.Start();
  // A newer version is reported, but the music is loaded and plays all the same.
  EXPECT_EQ(rig.cv.Synth().Channels[0].State, 0);  // loaded all the same, and playing
  EXPECT_EQ(rig.cv.LoadMusic(dir.File("lying.cvn")), kStatusBadMusic);
  EXPECT_EQ(rig.cv.Synth().Channels[0].State, 1);  // the music read so far is freed
}

TEST(Corvane, WrongChannelCountKeepsTheOldMusic) {
  ScratchDir dir;
  std::vector<std::vector<uint8_t>> ten(10);
  ten[3] = kNote;
  WriteBytes(dir.File("ok.cvn"), Cvn(1200, 10, ten));
  WriteBytes(dir.File("nine.cvn"), Cvn(1200, 9, std::vector<std::vector<uint8_t>>(9)));
  Rig rig;
  ASSERT_EQ(rig.cv.LoadMusic(dir.File("ok.cvn")), kStatusOk);
  EXPECT_EQ(rig.cv.LoadMusic(dir.File("nine.cvn")), kStatusBadMusic);
  rig.cv.Start();
  // The failed load left the earlier music, with its note on channel 3, in place.
  EXPECT_EQ(rig.cv.Synth().Channels[3].State, 0);
}

TEST(Corvane, MusicEndingInsideATrackIsAnInputOutputFailure) {
  ScratchDir dir;
  auto cut = Cvn(1200, 10, {});
  // The track declares 5 bytes but only 2 follow, so reading stops inside it.
  for (int v : {5, 0, 0, 0, int{'d'}, 255}) cut.push_back(static_cast<uint8_t>(v));
  WriteBytes(dir.File("cut.cvn"), cut);
  WriteBytes(dir.File("short.cvn"), {1, 2});
  Rig rig;
  EXPECT_THROW(rig.cv.LoadMusic(dir.File("cut.cvn")), storage::EStreamError);
  EXPECT_THROW(rig.cv.LoadMusic(dir.File("short.cvn")), storage::EStreamError);
}

TEST(Corvane, DeviceFailureSetsStatusFourAndIsRetried) {
  double now = 0;
  auto device = std::make_unique<TVirtualSoundDevice>([&] { return now; });
  TVirtualSoundDevice* dev = device.get();
  TCorvane cv(std::move(device));
  dev->SetUnavailable(true);
  EXPECT_EQ(cv.OpenDevice(true), kStatusNoDevice);
  EXPECT_EQ(cv.Synth().LastError, "MMSYSERR_ALLOCATED");
  now += 100;
  // With the device unavailable, time passing generates nothing, so the synth clock stays at 0.
  cv.Tick();  // does not fill
  EXPECT_EQ(cv.Synth().Clock, 0);
  dev->SetUnavailable(false);
  EXPECT_EQ(cv.OpenDevice(true), kStatusOk);
  now += 100;
  cv.Tick();
  EXPECT_GT(cv.Synth().Clock, 0);
}

TEST(Corvane, FreeingAnEffectSilencesItAndClosesTheDevice) {
  ScratchDir dir;
  // Makes a half-second, 8-bit mono square wave at 300 Hz and 44100 Hz.
  ASSERT_TRUE(testing::Sox("-r 44100 -n -D -r 44100 -c 1 -b 8 " + dir.File("e.wav") + " synth 0.5 square 300"));
  Rig rig;
  TWavLoader* wav = rig.cv.LoadWav(dir.File("e.wav"));
  ASSERT_NE(wav, nullptr);
  rig.cv.PlayWav(wav, 128);
  EXPECT_TRUE(rig.cv.Synth().Opened);
  rig.Run(2);
  rig.cv.FreeWav(wav);
  EXPECT_FALSE(rig.cv.Synth().Opened);
  EXPECT_FALSE(rig.cv.HasWav(wav));
  // Freeing zeroes the remaining length of every effect, so none keeps pointing into the freed
  // samples.
  for (const TEffect& e : rig.cv.Synth().Effects) EXPECT_EQ(e.Remaining, 0);
  rig.cv.OpenDevice(true);
  // 60 steps of 17 ms run about a second on a reopened device; a read of freed samples would show
  // under the sanitizers.
  rig.Run(60);  // nothing left reads the freed samples
  EXPECT_EQ(rig.cv.LoadWav(dir.File("none.wav")), nullptr);
  EXPECT_EQ(rig.cv.Status, kStatusNoFile);
  WriteBytes(dir.File("text.wav"), {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(rig.cv.LoadWav(dir.File("text.wav")), nullptr);
  EXPECT_EQ(rig.cv.Status, kStatusNoFormat);
}

TEST(Corvane, WaveTableFileReplacesWavesAndEnvelopes) {
  ScratchDir dir;
  std::vector<uint8_t> table(3584);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i < 3072 ? i % 200 : i % 16);
  WriteBytes(dir.File("full.wdt"), table);
  WriteBytes(dir.File("short.wdt"), {1, 2, 3});
  Rig rig;
  rig.cv.LoadWaveTable(dir.File("full.wdt"));
  EXPECT_EQ(rig.cv.Synth().WaveTable[1][0], 32);
  // The last 512 bytes fill 16 envelopes of 32, so entry [15][31] reads file byte 3072 + 15 * 32 +
  // 31.
  EXPECT_EQ(rig.cv.Synth().EnvelopeTable[15][31], (3072 + 15 * 32 + 31) % 16);
  rig.cv.LoadWaveTable(dir.File("short.wdt"));
  EXPECT_EQ(rig.cv.Synth().WaveTable[0][2], 3);
  // The full file put 3 % 200 = 3 here, so an equal value shows the short file left it untouched.
  EXPECT_EQ(rig.cv.Synth().WaveTable[0][3], 3);  // beyond the short file: unchanged
  EXPECT_THROW(rig.cv.LoadWaveTable(dir.File("none.wdt")), storage::EStreamError);
}

TEST(Corvane, NewMusicKeepsTheOldTempoUntilItSetsItsOwn) {
  ScratchDir dir;
  std::vector<std::vector<uint8_t>> a(10), b(10);
  // Sets tempo 60, then plays kNote's note; the second music has no tempo command of its own.
  a[0] = {'g', 60, 0, 'd', 255, 45, 0x10, 0x27};
  b[0] = kNote;
  WriteBytes(dir.File("a.cvn"), Cvn(1200, 10, a));
  WriteBytes(dir.File("b.cvn"), Cvn(1200, 10, b));
  Rig rig;
  rig.cv.LoadMusic(dir.File("a.cvn"));
  rig.cv.Start();
  rig.Run(3);
  EXPECT_EQ(rig.cv.Synth().Tempo, 60);
  rig.cv.LoadMusic(dir.File("b.cvn"));
  rig.cv.Start();
  rig.Run(3);
  EXPECT_EQ(rig.cv.Synth().Tempo, 60);
}

// The sound manager on the virtual clock, recording.
class SoundManager : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(true);
    std::string error;
    ASSERT_TRUE(StartSound({true, dir.File("out.wav"), ""}, error)) << error;
    FirstPaintSound();
    // Compiles a short melody to music bytes, written to m.cvn for the tests to play.
    auto music = CompileMusicText("A: v255 q0 k1 o4 a1 a1 a1 a1\n");
    ASSERT_TRUE(music.ok);
    WriteBytes(dir.File("m.cvn"), music.cvn);
  }
  void TearDown() override {
    ShutDownSound();
    platform::UseVirtualClock(false);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      platform::AdvanceVirtualClock(17);
      TickSound();
    }
  }
  std::vector<uint8_t> Recording() {
    ShutDownSound();
    auto b = testing::ReadBytes(dir.File("out.wav"));
    // Shutting down finishes the WAV file; the 44-byte header is dropped, leaving one byte per
    // sample.
    return std::vector<uint8_t>(b.begin() + 44, b.end());
  }
  ScratchDir dir;
};

TEST_F(SoundManager, SwitchingSoundOffStopsMusicAndRefusesRequests) {
  PlayBgm(dir.File("m.cvn"), -1);
  EXPECT_EQ(BgmKind(), kBgmSynth);
  Steps(60);
  SetSoundEnabled(false);
  EXPECT_EQ(BgmKind(), kBgmNone);
  // At 44.1 samples per ms this is the sample index where sound was switched off.
  const int64_t offAt = static_cast<int64_t>(platform::NowMs() * 44.1);
  PlayBgm(dir.File("m.cvn"), 1);
  EXPECT_EQ(BgmKind(), kBgmNone);
  EXPECT_FALSE(BgmLoop());  // nothing at all happens while sound is off
  Steps(120);
  SetSoundEnabled(true);
  const auto s = Recording();
  // Requires at least 100 samples past the switch plus the 20000-sample delay, so the silent range
  // checked below is not empty.
  ASSERT_GT(s.size(), static_cast<size_t>(offAt + 20000 + 100));
  // What was generated before the switch still plays out of the ring; after that, silence.
  EXPECT_TRUE(std::any_of(s.begin() + 20000, s.begin() + offAt, [](uint8_t v) { return v != 128; }));
  // 128 is the silent midpoint of 8-bit unsigned samples.
  EXPECT_TRUE(std::all_of(s.begin() + offAt + 20000 + 1, s.end(), [](uint8_t v) { return v == 128; }));
}

TEST_F(SoundManager, LoopFlagIsKeptWhenNotGiven) {
  PlayBgm(dir.File("m.cvn"), 1);
  EXPECT_TRUE(BgmLoop());
  PlayBgm(dir.File("m.cvn"), -1);
  // -1 leaves the loop flag as the previous call set it; 0 clears it.
  EXPECT_TRUE(BgmLoop());
  PlayBgm(dir.File("m.cvn"), 0);
  EXPECT_FALSE(BgmLoop());
  StopBgm();
  EXPECT_EQ(BgmKind(), kBgmNone);
}

TEST_F(SoundManager, RecordingKeepsTimeWhileTheDeviceIsClosed) {
  Steps(100);  // the device was opened and closed again at the first paint
  const auto s = Recording();
  // 100 steps of 17 ms make 1700 ms, and 1700 * 44.1 = 74970 samples.
  EXPECT_EQ(s.size(), 74970u);  // 1700 ms at 44100 Hz
}

}  // namespace
}  // namespace belno::sound
