/*
 * Checks that CompileMusicText turns text lines into a compiled file: the bytes each command
 * produces, the file header and its ten channel slots, error messages that name where the error
 * is, and the playback timing when the result is fed to a synth through SynthRig. The Track helper
 * walks the compiled layout so each test can compare one channel's bytes.
 */
#include "sound/music_text.h"

#include <gtest/gtest.h>

#include "synth_rig.h"

namespace belno::sound {
namespace {

// The track of channel `ch` in a compiled file (empty when it has none).
std::vector<uint8_t> Track(const std::vector<uint8_t>& cvn, int ch) {
  // Offset 5 skips the header: the tests read bytes 0..1 as the value 1200 and byte 4 as the
  // channel count. The loop assumes `ch` names a channel in the file.
  size_t at = 5;
  for (int i = 0;; ++i) {
    // Each slot begins with a little-endian signed length; for example, bytes 03 00 00 00 give 3.
    const int32_t len = static_cast<int32_t>(cvn[at] | cvn[at + 1] << 8 | cvn[at + 2] << 16 | cvn[at + 3] << 24);
    at += 4;
    // A slot whose length is zero or less holds no bytes, so the walk moves past only its
    // four-byte length.
    if (i == ch) return len > 0 ? std::vector<uint8_t>(cvn.begin() + at, cvn.begin() + at + len) : std::vector<uint8_t>();
    if (len > 0) at += static_cast<size_t>(len);
  }
}

// Durations are stored as two little-endian bytes, so a quarter note of 11025 units becomes 0x11
// 0x2B. A length above 65535 is split into tied notes.
TEST(MusicText, CompilesCommandsToTheirBytes) {
  struct {
    const char* text;
    std::vector<uint8_t> track;
  } cases[] = {
      {"A: o4 a4", {45, 0x11, 0x2B, 255}},                         // quarter = 11025 units
      {"A: o1 c8 > c+8 < d-8", {0, 0x89, 0x15, 13, 0x88, 0x15, 1, 0x89, 0x15, 255}},  // 5512.5 rounds both ways
      {"A: l2 o8 b", {95, 0x22, 0x56, 255}},                        // half = 22050
      {"A: o4 a4.", {45, 0x9A, 0x40, 255}},                         // 16537.5 -> 16538
      {"A: r16", {'c', 0xC4, 0x0A, 255}},                           // 2756.25 -> 2756
      {"A: t150 v200 q7 k3 @16 n-5 s1,40,-20", {'g', 150, 0, 'd', 200, 'e', 7, 'k', 3, 'f', 16, 'n', 0xFB, 's', 1, 40, 0xEC, 255}},
      {"A: o4 a8 & a8", {45, 0x89, 0x15, 'i', 45, 0x88, 0x15, 255}},
      {"A: o4 a/b4", {'j', 45, 47, 0x11, 0x2B, 255}},
      {"A: o4 [a16]3", {45, 0xC4, 0x0A, 45, 0xC4, 0x0A, 45, 0xC4, 0x0A, 255}},
      {"A: ! o4 $ a4", {'l', 45, 0x11, 0x2B, 'h', 0xFD, 0xFF, 0xFF, 0xFF}},
      {"A: o4 a1.", {45, 0xFF, 0xFF, 'i', 45, 0x67, 0x02, 255}},  // 66150 = 65535 + 615, tied
  };
  for (auto& c : cases) {
    TMusicTextResult r = CompileMusicText(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    EXPECT_EQ(Track(r.cvn, 0), c.track) << c.text;
  }
}

// Lines for the same channel append to one track: both C: lines fill slot 2. The channel with
// nothing in it, A, stays an empty slot.
TEST(MusicText, FileHasTenChannelsAndEmptyOnesHaveNoTrack) {
  TMusicTextResult r = CompileMusicText("# a comment\nC: o4 c4   # the melody\n\nJ: r4\nC: d4\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.cvn[0] | r.cvn[1] << 8, 1200);
  EXPECT_EQ(r.cvn[4], 10);
  EXPECT_TRUE(Track(r.cvn, 0).empty());
  EXPECT_EQ(Track(r.cvn, 2), (std::vector<uint8_t>{36, 0x11, 0x2B, 38, 0x11, 0x2B, 255}));
  EXPECT_EQ(Track(r.cvn, 9), (std::vector<uint8_t>{'c', 0x11, 0x2B, 255}));
}

// Each expected message only needs to appear somewhere in the error, so a message without a
// position still matches.
TEST(MusicText, ErrorsSayWhere) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"A: o9", "line 1, column 5: o must lie in 1..8"},
      {"A: o8 b+", "line 1, column 7: the note lies outside octaves 1..8"},
      {"\nK: c", "line 2, column 1: a line starts with a channel A: .. J:"},
      {"A: v300", "line 1, column 5: v must lie in 0..255"},
      {"A: [c", "line 1, column 4: '[' without ']'"},
      {"A: c]", "line 1, column 5: ']' without '['"},
      {"A: z", "line 1, column 4: unknown command 'z'"},
      {"A: $ v3", "a loop needs a note or rest after its loop point $"},
      {"A: c/4", "a slide needs the note it slides to"},
      {"A: s1,2", "s needs three numbers"},
      {"A: @", "a number is missing after @"},
  };
  for (auto& c : cases) {
    TMusicTextResult r = CompileMusicText(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " gave " << r.error;
  }
}

TEST(MusicText, CompiledMusicPlaysWithTheExpectedTiming) {
  // Two channels, each a quarter note at tempo 240 (a quarter lasts 0.25 s), then the
  // second channel waits at '!' for the first, which rests a whole note.
  TMusicTextResult r = CompileMusicText("A: t240 v255 o4 a4 r1 !\nB: v255 o5 a4 ! a4\n");
  ASSERT_TRUE(r.ok) << r.error;
  testing::SynthRig rig;
  rig.Open();
  for (int ch = 0; ch < 2; ++ch) rig.Synth().SetTrack(ch, testing::SynthRig::Track(Track(r.cvn, ch)));
  // The extra step makes sure B's quarter note has ended and B is waiting at '!'.
  rig.Run(1 + 26);  // 0.26 s
  EXPECT_EQ(rig.Synth().Channels[1].State, 2);
  // Once A reaches '!', it releases B.
  rig.Run(100);  // 1.26 s: A reached '!' at 1.25 s and both went on together
  EXPECT_EQ(rig.Synth().Channels[1].State, 0);
  rig.Run(30);
  EXPECT_EQ(rig.Synth().Channels[0].State, 1);  // channel A ended after '!'
  EXPECT_EQ(rig.Synth().Channels[1].State, 1);
}

}  // namespace
}  // namespace belno::sound
