// A page of our own played headless with --wav-out: music, an effect, the device
// switched off, and the recording checked sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "pages/player_fixture.h"
#include "sound/music_text.h"
#include "sound_test_support.h"

namespace belno {
namespace {

using testing::PlayerTest;

// 8-bit mono 44100 Hz WAV holding `data`.
std::string Wav8(const std::vector<uint8_t>& data) {
  std::string b = "RIFF";
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  le(36 + data.size(), 4);
  b += "WAVEfmt ";
  le(16, 4);
  le(1, 2);
  le(1, 2);
  le(44100, 4);
  le(44100, 4);
  le(1, 2);
  le(8, 2);
  b += "data";
  le(data.size(), 4);
  b.append(data.begin(), data.end());
  return b;
}

class PageSound : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // Our own wave table, as the build stages it beside the player.
    std::filesystem::copy_file(std::filesystem::path(BELNO_BINARY).parent_path() / "kernel/tones.wdt",
                               root.Posix("kernel/tones.wdt"));
    // Half a note of A4 at full level on the square of the table, organ envelope.
    auto music = sound::CompileMusicText("A: t120 v255 q0 k1 @0 o4 a2\n");
    ASSERT_TRUE(music.ok) << music.error;
    root.Put("Usr/tone.cvn", std::string(music.cvn.begin(), music.cvn.end()));
    root.Put("Usr/click.wav", Wav8(std::vector<uint8_t>(1000, 200)));
    Put("Usr/snd.cmml", {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
                         "  <class name=\"Noise\" src=\"Noise.belno\"/>", " </resourcelist>",
                         " <resourcelist name=\"gen\">",
                         "  <generator className=\"Noise\" name=\"$n\"/>", " </resourcelist>",
                         "</resourcelist>"});
  }

  // The time a line "WHAT MS" printed, in samples.
  static int64_t SampleOf(const std::string& out, const std::string& what) {
    std::smatch m;
    const std::regex re(what + " (\\d+)");
    if (!std::regex_search(out, m, re)) return -1;
    return std::stoll(m[1]) * 441 / 10;
  }
};

TEST_F(PageSound, MusicEffectAndSilenceLandWhereExpected) {
  Put("Usr/Noise.belno",
      {"extends Object;", "n = 0;", "while (n < 5) { n = n + 1; update(); }",
       "print(\"bgm \" + getTime());", "b = new BGM();", "b.play(\"tone.cvn\");",
       "n = 0;", "while (n < 150) { n = n + 1; update(); }",
       "se = new SoundEffect(\"click.wav\");", "print(\"se \" + getTime());", "se.play();",
       "n = 0;", "while (n < 30) { n = n + 1; update(); }",
       "m = new MediaPlayer();", "m.setEnable(0);", "print(\"off \" + getTime());",
       "n = 0;", "while (n < 30) { n = n + 1; update(); }", "print(\"end \" + getTime());"});
  Run r = Play("--frames 230 --wav-out " + root.Posix("out.wav") + " " + root.Posix("Usr/snd.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  const int64_t bgm = SampleOf(r.out, "bgm"), se = SampleOf(r.out, "se"), off = SampleOf(r.out, "off");
  ASSERT_GT(bgm, 0) << r.out;
  ASSERT_GT(se, 0) << r.out;
  ASSERT_GT(off, 0) << r.out;

  const std::vector<uint8_t> wav = testing::ReadBytes(root.Posix("out.wav"));
  ASSERT_GT(wav.size(), 44u);
  const std::vector<uint8_t> s(wav.begin() + 44, wav.end());
  // The recording runs from the first opening at start-up (virtual time 0) to the end.
  EXPECT_NEAR(static_cast<double>(s.size()), 230 * 17 * 44.1, 17 * 44.1 * 3);

  // The note sounds one ring length (20000 samples) after the request.
  const int64_t start = bgm + 20000;
  ASSERT_LT(start + 44100, static_cast<int64_t>(s.size()));
  for (int64_t i = 0; i < start - 2; ++i) ASSERT_EQ(s[i], 128) << i;
  const auto first = std::find_if(s.begin(), s.end(), [](uint8_t v) { return v != 128; }) - s.begin();
  EXPECT_NEAR(static_cast<double>(first), static_cast<double>(start), 2.0);
  // A square between 81 and 174, at 1789772.5 / (16 * 254) Hz, for half a note (1 s).
  int rises = 0;
  int64_t firstRise = -1, lastRise = -1;
  for (int64_t i = first + 1; i < first + 44000; ++i) {
    ASSERT_TRUE(s[i] == 81 || s[i] == 174) << i << " " << int(s[i]);
    if (s[i - 1] == 81 && s[i] == 174) {
      if (firstRise < 0) firstRise = i;
      lastRise = i;
      ++rises;
    }
  }
  EXPECT_NEAR((rises - 1) * 44100.0 / static_cast<double>(lastRise - firstRise), 440.4, 0.3);
  EXPECT_EQ(s[first + 44100 + 5], 128);

  // The effect starts 1000 samples after its request, over silence.
  ASSERT_LT(se + 2000, static_cast<int64_t>(s.size()));
  EXPECT_EQ(s[se + 999], 128);
  for (int64_t i = se + 1000; i < se + 2000; ++i) ASSERT_EQ(s[i], 200) << i;
  EXPECT_EQ(s[se + 2000], 128);

  // With the device switched off nothing sounds, and the time is still kept.
  for (int64_t i = off; i < static_cast<int64_t>(s.size()); ++i) ASSERT_EQ(s[i], 128) << i;
}

TEST_F(PageSound, MissingFilesAndForgedHandlesDoNothing) {
  Put("Usr/Noise.belno",
      {"extends Object;", "se = new SoundEffect(\"none.wav\");", "print(\"h \" + se._h);",
       "se.play(); se.free();", "b = new BGM();", "b.play(\"none.cvn\");",
       "b.play(\"click.wav\");", "print(\"ok\");"});
  root.Put("Usr/bad.cvn", "xx");
  Run r = Play("--frames 10 --wav-out " + root.Posix("out.wav") + " " + root.Posix("Usr/snd.cmml"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "h 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "ok")) << r.out;
}

TEST_F(PageSound, BrokenMusicFileIsARunTimeErrorNotACrash) {
  Put("Usr/Noise.belno", {"extends Object;", "b = new BGM();", "b.play(\"bad.cvn\");",
                          "print(\"after\");"});
  // Version, ten channels, then a track that promises 3 bytes and holds 1.
  root.Put("Usr/bad.cvn", std::string("\xB0\x04\x00\x00\x0A\x03\x00\x00\x00\x2D", 10));
  Run r = Play("--frames 10 " + root.Posix("Usr/snd.cmml"));
  EXPECT_EQ(r.status, 2) << r.err;  // the game plays on; the exit code tells of the error
  EXPECT_FALSE(Has(r.out, "after")) << r.out;
  EXPECT_TRUE(Has(r.err, "Stream read error")) << r.err;
}

TEST_F(PageSound, BadWavOutPathIsRefused) {
  Run r = Play("--frames 1 --wav-out " + root.Posix("no/such/dir/out.wav") + " " +
               root.Posix("Usr/snd.cmml"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "cannot write")) << r.err;
  r = Play("--wav-out");
  EXPECT_EQ(r.status, 64);
  EXPECT_TRUE(Has(r.err, "--wav-out needs a file")) << r.err;
}

}  // namespace
}  // namespace belno
