// MIDI music through the helper belno-midi, rendered headless beside the recording.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "pages/player_fixture.h"
#include "sound/midi_client.h"
#include "sound_test_support.h"

namespace belno {
namespace {

using testing::PlayerTest;

// A small MIDI file of our own: C, E, G and C an octave up, a beat each at 120 bpm.
std::string SmallMidi() {
  std::string ev;
  auto put = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) ev.push_back(static_cast<char>(b));
  };
  put({0x00, 0xC0, 0x00});
  for (int note : {60, 64, 67, 72}) {
    put({0x00, 0x90, note, 100});
    put({0x83, 0x60, 0x80, note, 0});  // 480 ticks later
  }
  put({0x00, 0xFF, 0x2F, 0x00});
  std::string file = "MThd";
  for (int b : {0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0}) file.push_back(static_cast<char>(b));
  file += "MTrk";
  for (int i = 3; i >= 0; --i) file.push_back(static_cast<char>(ev.size() >> (8 * i)));
  return file + ev;
}

// Loudest 16-bit stereo sample between two times in ms.
int Peak(const std::vector<uint8_t>& wav, int fromMs, int toMs) {
  int peak = 0;
  const size_t from = 44 + static_cast<size_t>(fromMs * 441 / 10) * 4;
  const size_t to = std::min(wav.size(), 44 + static_cast<size_t>(toMs * 441 / 10) * 4);
  for (size_t i = from; i + 1 < to; i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(wav[i] | wav[i + 1] << 8)));
  return peak;
}

class Midi : public PlayerTest {};

TEST_F(Midi, HelperPlaysStopsAndExitsAndStartsOnlyOnce) {
  if (!std::filesystem::exists(std::filesystem::path(BELNO_BINARY).parent_path() / "belno-midi"))
    GTEST_SKIP() << "belno-midi is not built (no fluidsynth)";
  root.Put("Usr/song.mid", SmallMidi());
  Put("Usr/snd.cmml", {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
                       "  <class name=\"Tune\" src=\"Tune.belno\"/>", " </resourcelist>",
                       " <resourcelist name=\"gen\">", "  <generator className=\"Tune\" name=\"$t\"/>",
                       " </resourcelist>", "</resourcelist>"});
  Put("Usr/Tune.belno",
      {"extends Object;", "n = 0;", "while (n < 5) { n = n + 1; update(); }", "b = new BGM();",
       "print(\"mid \" + getTime());", "b.play(\"song.mid\", 1);", "n = 0;",
       "while (n < 60) { n = n + 1; update(); }", "b.play(\"song.mid\");", "n = 0;",
       "while (n < 60) { n = n + 1; update(); }", "m = new MediaPlayer();", "m.stop();",
       "print(\"stop \" + getTime());"});
  Run r = Play("--frames 200 --wav-out " + root.Posix("out.wav") + " " + root.Posix("Usr/snd.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Two requests, one helper.
  EXPECT_EQ(Count(r.err, "belno-midi: ready"), 1u) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("ready \\(pid (\\d+)\\)")));
  const pid_t pid = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("stop (\\d+)")));
  const int stopMs = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("mid (\\d+)")));
  const int startMs = std::stoi(m[1]);

  const std::vector<uint8_t> wav = testing::ReadBytes(root.Posix("out.wav.midi.wav"));
  ASSERT_GT(wav.size(), 44u);
  // In step with the player's recording: the same length of time.
  const auto own = std::filesystem::file_size(root.Posix("out.wav")) - 44;
  EXPECT_EQ((wav.size() - 44) / 4, own);
  EXPECT_LT(Peak(wav, 0, startMs), 50);
  const int playing = Peak(wav, startMs + 20, stopMs);
  EXPECT_GT(playing, 1000);
  // "stop" silences it (what is left is the reverberation dying away).
  EXPECT_LT(Peak(wav, stopMs + 300, 3300), playing / 20);

  // "exit" ended the helper and it removed its shared block.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = kill(pid, 0) != 0 && errno == ESRCH;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/BelnoMidiShare"));
}

TEST(MidiClient, CommandsThatDoNotFitTheBlockAreRefused) {
  sound::TMidiClient client("/nonexistent/belno-midi", "/nonexistent/midiBlock", "-");
  EXPECT_FALSE(client.SendMidiCommand(std::string(1008, 'a'), false));
  EXPECT_FALSE(client.Play("/" + std::string(1007, 'a'), false));
  EXPECT_EQ(client.Starts(), 0);
}

}  // namespace
}  // namespace belno
