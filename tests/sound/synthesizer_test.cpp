/*
 * Drives a TEnveloper through SynthRig, which advances a virtual device clock and collects each
 * generated sample, then checks the output and the channels' state. Tracks are byte strings: a
 * note is its number followed by a little-endian 16-bit duration, and single-letter commands carry
 * their own arguments. Output runs at 44100 samples per second with 128 as silence, so pitch is
 * measured by counting crossings of 128 and level by the largest and smallest samples. In these
 * tests State 0 marks a running channel, 1 a stopped one and 2 one that waits.
 */
#include "sound/synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "sound_test_support.h"
#include "synth_rig.h"

namespace belno::sound {
namespace {

using testing::SynthRig;

// Note(45, 1000) gives {45, 0xE8, 0x03}; durations above 65535 lose their high bits.
std::vector<uint8_t> Note(int n, int d) {
  return {static_cast<uint8_t>(n), static_cast<uint8_t>(d & 0xFF), static_cast<uint8_t>(d >> 8)};
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// 'd' with 255 is put before notes to give them full level, and kEnd ends a channel's track.
const std::vector<uint8_t> kLoud = {'d', 255};
const std::vector<uint8_t> kEnd = {255};

// Rising crossings of the middle level per second over out[from, from + count).
double Frequency(const std::vector<uint8_t>& out, size_t from, size_t count) {
  // Measures from the first rising crossing to the last, so partial periods at the window's edges
  // are left out: crossings at 100, 200 and 300 give 2 × 44100 / 200 = 441 Hz, and fewer than two
  // crossings give 0.
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < from + count; ++i) {
    if (out[i - 1] < 128 && out[i] >= 128) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * 44100.0 / static_cast<double>(last - first);
}

TEST(Synthesizer, NoteFortyFiveIsA440SquareFallingInThirtyTwoSteps) {
  SynthRig rig;
  rig.Open();
  rig.Synth().SetTrack(0, SynthRig::Track(Cat({kLoud, Note(45, 65535)})));
  // The first fill after Open yields one sample and each later one 441, so 70 steps give 1 + 69 ×
  // 441 = 30430 samples.
  rig.Run(70);  // 0.7 s
  const auto& out = rig.Out();
  ASSERT_GT(out.size(), 30000u);
  // The first sample is generated before the note starts; the note follows at once.
  const size_t start = std::find_if(out.begin(), out.end(), [](uint8_t s) { return s != 128; }) - out.begin();
  ASSERT_LE(start, 1u);
  // The expected pitch is 1789772.5 divided by 16 × 254, about 440.4 Hz, measured over the first
  // 8000 samples of the note.
  EXPECT_NEAR(Frequency(out, start, 8000), 1789772.5 / (16 * 254), 0.5);
  // Full level: 15 x 255 on a wave of 103 and 153.
  EXPECT_EQ(*std::max_element(out.begin() + start, out.begin() + start + 500), 174);
  EXPECT_EQ(*std::min_element(out.begin() + start, out.begin() + start + 500), 81);
  // The envelope moves one of its 32 steps every 2048 / 5 counted samples (every second
  // sample counts): the level holds for about 819 samples, then falls, to silence.
  std::vector<int> peaks;
  // One window of 819 samples per envelope step; each peak is taken from 10 samples in to 19
  // before the window's end, so a step boundary a sample early or late does not mix two levels.
  for (size_t w = start; w + 819 <= start + 32 * 819; w += 819)
    peaks.push_back(*std::max_element(out.begin() + w + 10, out.begin() + w + 800));
  ASSERT_EQ(peaks.size(), 32u);
  for (size_t i = 1; i < peaks.size(); ++i) EXPECT_LE(peaks[i], peaks[i - 1]) << i;
  EXPECT_EQ(peaks.front(), 174);
  EXPECT_EQ(peaks.back(), 128);
  std::set<int> levels(peaks.begin(), peaks.end());
  EXPECT_EQ(levels.size(), 16u);  // (31 - j) div 2: each level lasts two steps
}

TEST(Synthesizer, TempoSetsTheLengthOfADurationUnit) {
  struct {
    int tempo;
    size_t samples;
  } cases[] = {{60, 400}, {120, 200}, {240, 100}, {90, 267}};
  // Expected lengths are 100 units × 4 samples × 60 / tempo, so tempo 90 gives 266.7, within one
  // sample of 267.
  for (auto c : cases) {
    SynthRig rig;
    rig.Open();
    const std::vector<uint8_t> tempo = {'g', static_cast<uint8_t>(c.tempo), 0};
    rig.Synth().SetTrack(0, SynthRig::Track(Cat({tempo, kLoud, Note(45, 100), {'c', 0xFF, 0xFF}})));
    rig.Run(5);
    const auto& out = rig.Out();
    const auto on = std::find_if(out.begin(), out.end(), [](uint8_t s) { return s != 128; });
    // A loud square swings between 81 and 174 and never hits 128, so the first 128 after the onset
    // marks where the rest begins.
    const auto off = std::find(on, out.end(), 128);
    EXPECT_NEAR(static_cast<double>(off - on), static_cast<double>(c.samples), 1.0) << c.tempo;
  }
}

TEST(Synthesizer, WaitingChannelsContinueTogether) {
  SynthRig rig;
  rig.Open();
  TEnveloper& s = rig.Synth();
  s.SetTrack(0, SynthRig::Track(Cat({kLoud, Note(45, 10), {'l'}, Note(57, 7), Note(45, 1000)})));
  s.SetTrack(1, SynthRig::Track(Cat({kLoud, Note(40, 50), {'l'}, Note(52, 7), Note(40, 1000)})));
  rig.Run(2);  // 442 samples: channel 0 waits from clock 20, channel 1 reaches 'l' at 100
  // Neither channel is left waiting: both passed their 'l' and play the notes after it.
  EXPECT_EQ(s.Channels[0].State, 0);
  EXPECT_EQ(s.Channels[1].State, 0);
  // Both ran their next note at the same clock, so their next events coincide.
  EXPECT_EQ(s.Channels[0].NextEvent, s.Channels[1].NextEvent);
  EXPECT_EQ(s.Channels[0].Pos, s.Channels[1].Pos);
}

TEST(Synthesizer, AChannelThatEndsReleasesTheWaitingOne) {
  SynthRig rig(1000);
  rig.Open();
  TEnveloper& s = rig.Synth();
  s.SetTrack(0, SynthRig::Track(Cat({kLoud, Note(45, 10), {'l'}, Note(57, 1000)})));
  s.SetTrack(1, SynthRig::Track(Cat({kLoud, Note(40, 300), kEnd})));
  rig.Run(2);  // 442 samples: channel 0 waits behind channel 1
  // Channel 0 reached its 'l' after 10 units while channel 1 still plays its 300-unit note, so
  // channel 0 waits.
  EXPECT_EQ(s.Channels[0].State, 2);
  rig.Run(1);  // channel 1 ends at clock 600
  // Channel 1 stopped on its end command, and channel 0 no longer waits for it.
  EXPECT_EQ(s.Channels[1].State, 1);
  EXPECT_EQ(s.Channels[0].State, 0);
}

TEST(Synthesizer, JumpToItselfStopsInsteadOfHanging) {
  SynthRig rig;
  rig.Open();
  // The four bytes after 'h' are a little-endian signed offset; an offset of 0 lands on the jump
  // itself, and the channel stops within one fill instead of looping without time passing.
  rig.Synth().SetTrack(0, SynthRig::Track({'h', 0, 0, 0, 0}));
  rig.Run(1);
  EXPECT_EQ(rig.Synth().Channels[0].State, 1);
}

TEST(Synthesizer, JumpBackOverATimedCommandLoops) {
  SynthRig rig;
  rig.Open();
  // note 45 for 10 units, then jump back 3 bytes to the note
  auto track = Cat({kLoud, Note(45, 10), {'h', 0xFD, 0xFF, 0xFF, 0xFF}});
  rig.Synth().SetTrack(0, SynthRig::Track(track));
  rig.Run(20);
  // Twenty steps run far past 10 units, yet the channel still runs and the last sample is not
  // silence, so the jump replayed the note.
  EXPECT_EQ(rig.Synth().Channels[0].State, 0);
  EXPECT_NE(rig.Out().back(), 128);
}

TEST(Synthesizer, BadOrCutCommandsStopTheChannel) {
  struct {
    const char* name;
    std::vector<uint8_t> track;
  } cases[] = {
      {"slide from a note above 95", {'j', 96, 40, 10, 0}},
      {"slide to a note above 95", {'j', 40, 200, 10, 0}},
      {"waveform above 95", Cat({{'q', 96}, std::vector<uint8_t>(32, 1)})},
      {"envelope above 15 in r", Cat({{'r', 16}, std::vector<uint8_t>(32, 1)})},
      {"envelope above 15 in k", {'k', 16}},
      {"instrument above 111", {'f', 112}},
      {"slot below 96", {'u', 'a', 0, 95}},
      {"slot above 111", {'u', 'a', 0, 112}},
      {"note cut", {45, 10}},
      {"rest cut", {'c'}},
      {"jump cut", {'h', 0, 0}},
      {"jump out of the track", {'h', 100, 0, 0, 0}},
      {"jump before the track", {'h', 0xFF, 0xFF, 0xFF, 0xFF}},
      {"comment without its end", {'m', 'a', 'b'}},
      {"wave without its bytes", {'q', 3, 1, 2}},
      {"file name without its slot", {'u', 'a', 0}},
      {"vibrato cut", {'s', 1, 2}},
      {"unknown command", {200}},
      {"end of data without an end command", {'p'}},
      {"empty track", {}},
  };
  // Each case gets a fresh rig; every track starts with its bad command, so two steps are enough
  // to reach it.
  for (auto& c : cases) {
    SynthRig rig;
    rig.Open();
    rig.Synth().SetTrack(0, SynthRig::Track(c.track));
    rig.Run(2);
    EXPECT_EQ(rig.Synth().Channels[0].State, 1) << c.name;
  }
}

TEST(Synthesizer, EnvelopeWrittenByTheStreamIsLimitedToFifteen) {
  SynthRig rig;
  rig.Open();
  rig.Synth().SetTrack(0, SynthRig::Track(Cat({{'r', 3}, std::vector<uint8_t>(32, 200), kEnd})));
  rig.Run(2);
  // All 32 values of 200 written into envelope 3 through 'r' read back as 15.
  for (int j = 0; j < 32; ++j) EXPECT_EQ(rig.Synth().EnvelopeTable[3][j], 15);
}

TEST(Synthesizer, EffectStartsDelaySamplesAfterThePlayPosition) {
  SynthRig rig;
  rig.Open();
  rig.Run(3);  // the ring is full of generated silence
  TEnveloper& s = rig.Synth();
  rig.Now() += 3;  // the play position moves on without a fill
  // The device position wrapped into the ring, the point from which PlayEffect places its effect
  // 1000 samples later.
  const int32_t play = static_cast<int32_t>(s.Device().Position() % s.BufferLen);
  const std::vector<uint8_t> effect(500, 228);
  s.PlayEffect(effect.data(), 500, 128);
  // The 500-sample effect at full volume is written as is, and the samples just before it and just
  // after its end stay silent.
  EXPECT_EQ(s.Samples[(play + 999) % s.BufferLen], 128);
  EXPECT_EQ(s.Samples[(play + 1000) % s.BufferLen], 228);
  EXPECT_EQ(s.Samples[(play + 1499) % s.BufferLen], 228);
  EXPECT_EQ(s.Samples[(play + 1500) % s.BufferLen], 128);
  // Half volume, and the effect uses slot 1.
  s.PlayEffect(effect.data(), 500, 64);
  // After two effects slot 2 is still empty.
  EXPECT_EQ(s.Effects[2].Remaining, 0);
  // The second effect adds (228 − 128) × 64 / 128 = 50 on top of the first, giving 278, which is
  // stored as 255.
  EXPECT_EQ(s.Samples[(play + 1000) % s.BufferLen], 255);  // 228 + 50, clipped
}

TEST(Synthesizer, EffectLongerThanTheGeneratedPartContinuesInLaterFills) {
  SynthRig rig(1000);
  rig.Open();
  rig.Run(2);
  TEnveloper& s = rig.Synth();
  const std::vector<uint8_t> effect(3000, 138);
  s.PlayEffect(effect.data(), 3000, 128);
  rig.Run(20);
  const auto& out = rig.Out();
  // With a 1000-sample ring and no track, every 138 comes from the effect, so exactly 3000 of them
  // show that no part was dropped or repeated between fills.
  EXPECT_EQ(std::count(out.begin(), out.end(), 138), 3000);
}

TEST(Synthesizer, FourLoudChannelsClipInsteadOfWrapping) {
  SynthRig rig;
  rig.Open();
  for (int ch = 0; ch < 4; ++ch) rig.Synth().SetTrack(ch, SynthRig::Track(Cat({kLoud, Note(45, 1000)})));
  rig.Run(2);
  ASSERT_GE(rig.Out().size(), 400u);
  // Four full-level squares of the same note sum to 128 + 4 × 46 = 312 or 128 − 4 × 47 = −60; a
  // wrapping sum would give other values, so only 0 and 255 may appear from sample 1 on.
  std::set<uint8_t> values(rig.Out().begin() + 1, rig.Out().begin() + 400);
  EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));
}

TEST(Synthesizer, NoiseVoiceStaysInItsRange) {
  SynthRig rig;
  rig.Open();
  rig.Synth().SetTrack(0, SynthRig::Track(Cat({kLoud, {'f', 95}, Note(45, 1000)})));
  rig.Run(2);
  // After instrument 95 has played, its 32 wave entries must take more than 8 values, all between
  // 90 and 167.
  std::set<uint8_t> noise(rig.Synth().WaveTable[95], rig.Synth().WaveTable[95] + 32);
  EXPECT_GT(noise.size(), 8u);
  EXPECT_GE(*noise.begin(), 90);
  EXPECT_LE(*noise.rbegin(), 167);
}

TEST(Synthesizer, SlideMovesThePitchFromOneNoteToTheOther) {
  SynthRig rig;
  rig.Open();
  // From A4 to A5 over 4000 units (8000 samples), then hold.
  rig.Synth().SetTrack(0, SynthRig::Track(Cat({kLoud, {'e', 0}, {'j', 45, 57, 0xA0, 0x0F}, Note(57, 60000)})));
  rig.Run(40);
  const auto& out = rig.Out();
  // The first window lies near the start of the slide and the second near its end, so both allow
  // wide margins; the third, after the slide, must hold 880.8 Hz within 2.
  EXPECT_NEAR(Frequency(out, 1, 1000), 440.4, 40);
  EXPECT_NEAR(Frequency(out, 7000, 1000), 880.8, 60);
  EXPECT_NEAR(Frequency(out, 9000, 2000), 880.8, 2);
}

TEST(Synthesizer, VibratoWobblesThePitch) {
  SynthRig rig;
  rig.Open();
  rig.Synth().SetTrack(0, SynthRig::Track(Cat({kLoud, {'e', 0}, {'s', 1, 40, 100}, Note(45, 60000)})));
  rig.Run(25);
  double low = 1e9, high = 0;
  // Windows of 1000 samples every 500 samples; the vibrato must carry the pitch below 430 Hz in
  // one and above 450 Hz in another around the 440 Hz note.
  for (size_t w = 1; w + 1000 < rig.Out().size(); w += 500) {
    const double f = Frequency(rig.Out(), w, 1000);
    low = std::min(low, f);
    high = std::max(high, f);
  }
  EXPECT_LT(low, 430);
  EXPECT_GT(high, 450);
}

TEST(Synthesizer, ClosedGeneratorDoesNotFill) {
  SynthRig rig;
  rig.Synth().SetTrack(0, SynthRig::Track(Cat({kLoud, Note(45, 100)})));
  rig.Run(2);
  // Without Open, Fill produces nothing audible and the synthesizer's clock does not move.
  EXPECT_TRUE(rig.Out().empty() || std::all_of(rig.Out().begin(), rig.Out().end(), [](uint8_t v) { return v == 128; }));
  EXPECT_EQ(rig.Synth().Clock, 0);
}

TEST(Synthesizer, DeviceFailureIsRecordedAndRetried) {
  SynthRig rig;
  rig.Device().SetUnavailable(true);
  rig.Open();
  // Open on a busy device leaves the synthesizer closed with the error kept as text; a second Open
  // after the device is free succeeds and clears the flag.
  EXPECT_FALSE(rig.Synth().Opened);
  EXPECT_TRUE(rig.Synth().DeviceError);
  EXPECT_EQ(rig.Synth().LastError, "MMSYSERR_ALLOCATED");
  rig.Device().SetUnavailable(false);
  rig.Open();
  EXPECT_TRUE(rig.Synth().Opened);
  EXPECT_FALSE(rig.Synth().DeviceError);
  EXPECT_EQ(WaveOutErrorText(13), "MMSYSTEM13");
}

}  // namespace
}  // namespace belno::sound

namespace belno::sound {
namespace {

TEST(Synthesizer, WavInstrumentPlaysItsSamplesAtTheirOwnRateOnNoteThirtySix) {
  testing::ScratchDir dir;
  const std::string path = dir.File("inst.wav");
  // sox writes a 1000-sample 8-bit mono sine at 44100 Hz, so the loader needs no rate conversion.
  ASSERT_TRUE(testing::Sox("-r 44100 -n -D -r 44100 -c 1 -b 8 " + path + " synth 1000s sine 300"));
  TWavLoader wav(path);
  ASSERT_EQ(wav.Length, 1000);
  std::vector<uint8_t> track = {'u'};
  track.insert(track.end(), path.begin(), path.end());
  // Zero ends the file name and 96 is its slot; 'f' 96 selects that slot, then full level and note
  // 36 for 0x2710 = 10000 units.
  track.insert(track.end(), {0, 96, 'f', 96, 'd', 255, 36, 0x10, 0x27});
  SynthRig rig;
  rig.Open();
  rig.Synth().SetTrack(0, SynthRig::Track(track));
  rig.Run(6);
  ASSERT_NE(rig.Synth().WavInstruments[0], nullptr);
  // The instrument is kept as a padded copy: 1000 samples rounded up to 1024.
  EXPECT_EQ(rig.Synth().WavInstruments[0]->Length, 1024);
  const auto& out = rig.Out();
  ASSERT_GE(out.size(), 1500u);
  // Sample j of the note reads the instrument's sample j - 1 (the phase step is a
  // hair below one sample), at the full level of 15 x 255.
  const int amp = 15 * 255;
  for (int j = 1; j < 998; ++j) {
    const int s = wav.Data()[j - 1];
    // For an instrument sample of 128, 128 × 3825 / 2048 = 239 and 3825 / 16 = 239 cancel, giving
    // silence at 128.
    ASSERT_EQ(out[1 + j], std::clamp(128 + s * amp / 2048 - amp / 16, 0, 255)) << j;
  }
  // Played once: it holds its last (silent) step.
  for (size_t j = 1100; j < 1500; ++j) EXPECT_EQ(out[j], 128) << j;
}

}  // namespace
}  // namespace belno::sound
