// MIDI music through the helper belno-midi, rendered headless beside the recording.
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "pages/player_fixture.h"
#include "platform/clock.h"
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

const std::string kHelper =
    (std::filesystem::path(BELNO_BINARY).parent_path() / "belno-midi").string();

#define SKIP_WITHOUT_HELPER()                 \
  if (!std::filesystem::exists(kHelper))      \
  GTEST_SKIP() << "belno-midi is not built (no fluidsynth)"

// The process id in the helper's line "belno-midi: ready (pid N)", or 0.
pid_t ReadyPid(const std::string& err) {
  std::smatch m;
  return std::regex_search(err, m, std::regex("ready \\(pid (\\d+)\\)")) ? std::stoi(m[1]) : 0;
}

// The state letter of process `pid` ('R', 'S', 'Z'...), or 0 when there is no such process.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Gone, or a zombie that no longer runs (its parent may be a reaper that does not reap).
bool Ended(pid_t pid) {
  const char state = ProcessState(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

struct ChildProcess {
  pid_t pid;
  char state;
  std::string command;  // its program's path
};

// The children of `parent`.
std::vector<ChildProcess> Children(pid_t parent) {
  std::vector<ChildProcess> children;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent) continue;
    std::ifstream cmdline(e.path() / "cmdline");
    std::string command;
    std::getline(cmdline, command, '\0');
    children.push_back({std::stoi(name), state, command});
  }
  return children;
}

int Zombies(pid_t parent) {
  int n = 0;
  for (const ChildProcess& c : Children(parent)) n += c.state == 'Z';
  return n;
}

int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

class Midi : public PlayerTest {
 protected:
  // A page of one object of the class Tune, whose main code is `lines`.
  void PutTune(const std::string& page, const std::string& cls, const std::vector<std::string>& lines) {
    Put("Usr/" + page, {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
                        "  <class name=\"" + cls + "\" src=\"" + cls + ".belno\"/>", " </resourcelist>",
                        " <resourcelist name=\"gen\">",
                        "  <generator className=\"" + cls + "\" name=\"$t\"/>", " </resourcelist>",
                        "</resourcelist>"});
    std::vector<std::string> source = {"extends Object;"};
    source.insert(source.end(), lines.begin(), lines.end());
    Put("Usr/" + cls + ".belno", source);
  }
};

TEST_F(Midi, HelperPlaysStopsAndExitsAndStartsOnlyOnce) {
  SKIP_WITHOUT_HELPER();
  root.Put("Usr/song.mid", SmallMidi());
  PutTune("snd.cmml", "Tune",
          {"n = 0;", "while (n < 5) { n = n + 1; update(); }", "b = new BGM();",
           "print(\"mid \" + getTime());", "b.play(\"song.mid\", 1);", "n = 0;",
           "while (n < 60) { n = n + 1; update(); }", "b.play(\"song.mid\");", "n = 0;",
           "while (n < 60) { n = n + 1; update(); }", "m = new MediaPlayer();", "m.stop();",
           "print(\"stop \" + getTime());"});
  Run r = Play("--frames 200 --wav-out " + root.Posix("out.wav") + " " + root.Posix("Usr/snd.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  // Two requests, one helper.
  EXPECT_EQ(Count(r.err, "belno-midi: ready"), 1u) << r.err;
  const pid_t pid = ReadyPid(r.err);
  ASSERT_GT(pid, 0) << r.err;
  std::smatch m;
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

// Seen: the second player's music went to the first player's helper and recording, its
// own FILE.midi.wav was never made, and its end ended the first player's helper.
TEST_F(Midi, TwoPlayersSideBySideEachHaveTheirOwnHelperAndRecording) {
  SKIP_WITHOUT_HELPER();
  root.Put("Usr/song.mid", SmallMidi());
  PutTune("snd.cmml", "Tune", {"update();", "b = new BGM();", "b.play(\"song.mid\", 1);",
                               "while (1) { update(); }"});
  const pid_t first = Spawn("--frames 300 --wav-out " + root.Posix("a.wav") + " " +
                                root.Posix("Usr/snd.cmml"),
                            "a.out", "a.err");
  // The first player holds still from the moment it has started its helper while the
  // second plays from start to end.
  bool started = false;
  for (int i = 0; i < 12000 && !started; ++i) {
    for (const ChildProcess& c : Children(first)) started |= Has(c.command, "belno-midi");
    if (!started) usleep(5000);
  }
  kill(first, SIGSTOP);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitForText("a.err", "belno-midi: ready", 60000)) << root.Get("a.err");
  Run second = Play("--frames 200 --wav-out " + root.Posix("b.wav") + " " + root.Posix("Usr/snd.cmml"));
  const pid_t firstHelper = ReadyPid(root.Get("a.err"));
  const bool firstHelperLived = !Ended(firstHelper);
  kill(first, SIGCONT);
  EXPECT_EQ(WaitEnd(first, 120000), 0) << root.Get("a.err");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(firstHelperLived) << "the second player's end ended the first player's helper";
  const pid_t secondHelper = ReadyPid(second.err);
  EXPECT_GT(secondHelper, 0) << second.err;
  EXPECT_NE(firstHelper, secondHelper);

  for (const char* name : {"a.wav", "b.wav"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> midi = testing::ReadBytes(root.Posix(std::string(name) + ".midi.wav"));
    ASSERT_GT(midi.size(), 44u);
    const int64_t ownFrames = SizeOf(root.Posix(name)) - 44;
    EXPECT_EQ(static_cast<int64_t>(midi.size() - 44) / 4, ownFrames);
    // The song loops from the second step to the end of each run.
    const int endMs = static_cast<int>(ownFrames * 10 / 441);
    EXPECT_GT(Peak(midi, 40, 1000), 1000);
    EXPECT_GT(Peak(midi, endMs - 1000, endMs), 1000);
  }
}

// Seen: a helper went on rendering (and writing) for seconds after its player was
// killed, and SIGTERM did not end it while it rendered.
TEST_F(Midi, HelperEndsAtOnceWhenItsPlayerDiesOrItIsTerminatedMidRender) {
  SKIP_WITHOUT_HELPER();
  root.Put("Usr/song.mid", SmallMidi());
  // The game runs far ahead of the helper, which renders its time without a break.
  PutTune("snd.cmml", "Tune",
          {"b = new BGM();", "b.play(\"song.mid\", 1);", "n = 0;",
           "while (n < 20000) { n = n + 1; update(); }", "b.play(\"song.mid\", 1);",
           "while (1) { update(); }"});
  for (const bool killPlayer : {true, false}) {
    SCOPED_TRACE(killPlayer ? "the player is killed" : "the helper gets SIGTERM");
    const std::string midi = root.Posix("out.wav.midi.wav");
    std::filesystem::remove(midi);
    const pid_t player =
        Spawn("--wav-out " + root.Posix("out.wav") + " " + root.Posix("Usr/snd.cmml"), "out", "err");
    ASSERT_TRUE(WaitForText("err", "belno-midi: ready", 60000)) << root.Get("err");
    const pid_t helper = ReadyPid(root.Get("err"));
    bool rendering = false;
    for (int i = 0; i < 6000 && !rendering; ++i, usleep(5000)) rendering = SizeOf(midi) > (4 << 20);
    if (!rendering) WaitEnd(player, 0);
    ASSERT_TRUE(rendering) << "the helper does not render";

    kill(killPlayer ? player : helper, killPlayer ? SIGKILL : SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    while (!Ended(helper) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      usleep(1000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_LT(ms, 500) << "the helper took " << ms << " ms to end";
    const int64_t size = SizeOf(midi);
    usleep(300000);
    EXPECT_EQ(SizeOf(midi), size) << "the file is still being written";
    if (!killPlayer) {
      // The player notices, says so once, reaps the helper and plays on.
      EXPECT_TRUE(WaitForText("err", "the MIDI helper ended", 5000)) << root.Get("err");
      for (int i = 0; i < 200 && ProcessState(helper) != 0; ++i) usleep(5000);
      EXPECT_EQ(ProcessState(helper), 0) << "not reaped";
      EXPECT_EQ(Count(root.Get("err"), "MIDI helper"), 1u) << root.Get("err");
      kill(player, SIGTERM);
    }
    EXPECT_EQ(WaitEnd(player, 30000), killPlayer ? 128 + SIGKILL : 0) << root.Get("err");
    if (!Ended(helper)) kill(helper, SIGKILL);
  }
}

// Seen: with a helper that could not start, every request froze the game for 1.35 s,
// started the helper again and left a zombie behind.
TEST_F(Midi, HelperThatCannotStartCostsAtMostAStepAndIsTriedOncePerPage) {
  root.Put("Usr/song.mid", SmallMidi());
  PutTune("one.cmml", "One",
          {"b = new BGM();", "print(\"begin\");", "n = 0;",
           "while (n < 10) { b.play(\"song.mid\", 1); n = n + 1; update(); }", "print(\"page one\");",
           "p = new Page();", "p.open(\"two.cmml\");", "update();"});
  PutTune("two.cmml", "Two",
          {"b = new BGM();", "n = 0;", "while (n < 10) { b.play(\"song.mid\", 1); n = n + 1; update(); }",
           "print(\"page two\");", "while (1) { update(); }"});
  std::filesystem::create_directories(root.Posix("bin"));
  const std::string player = root.Posix("bin/belno");
  std::filesystem::copy_file(BELNO_BINARY, player);
  struct Case {
    const char* name;
    const char* helper;  // the text of bin/belno-midi, or null: there is none
    std::filesystem::perms perms;
  };
  const std::filesystem::perms exec = std::filesystem::perms::owner_all;
  const Case cases[] = {{"missing", nullptr, exec},
                        {"ends at once", "#!/bin/sh\nexit 3\n", exec},
                        {"not executable", "#!/bin/sh\nexit 0\n", std::filesystem::perms::owner_read}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(root.Posix("bin/belno-midi"));
    if (c.helper) {
      root.Put("bin/belno-midi", c.helper);
      std::filesystem::permissions(root.Posix("bin/belno-midi"), c.perms);
    }
    const pid_t pid = Spawn("--wav-out " + root.Posix("out.wav") + " " + root.Posix("Usr/one.cmml"),
                            "out", "err", player);
    ASSERT_TRUE(WaitForText("out", "begin", 60000)) << root.Get("err");
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForText("out", "page one", 60000)) << root.Get("err");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - begin)
                        .count();
    // Ten requests in ten steps: a step each at the most, and some slack for a busy machine.
    EXPECT_LT(ms, 10 * 17 + 500) << root.Get("err");
    ASSERT_TRUE(WaitForText("out", "page two", 60000)) << root.Get("err");
    usleep(200000);
    EXPECT_EQ(Zombies(pid), 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitEnd(pid, 30000), 0);
    // Said once a page, as the page tried once.
    const std::string err = root.Get("err");
    EXPECT_EQ(Count(err, "MIDI music is silent until the next page"), 2u) << err;
    const char* said = !c.helper ? "No such file or directory"
                       : c.perms == exec ? "(exit code 3)"
                                         : "Permission denied";
    EXPECT_TRUE(Has(err, said)) << err;
  }
}

// Seen: no other user should reach the helper: its socket had a name anyone could
// connect to, and its block a name anyone could open or take first.
TEST_F(Midi, AnotherUserCannotReachTheHelperOrItsBlock) {
  SKIP_WITHOUT_HELPER();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to try as another user";
  root.Put("Usr/song.mid", SmallMidi());
  PutTune("snd.cmml", "Tune",
          {"b = new BGM();", "b.play(\"song.mid\", 1);", "while (1) { update(); }"});
  const pid_t player = Spawn(root.Posix("Usr/snd.cmml"), "out", "err");
  ASSERT_TRUE(WaitForText("err", "belno-midi: ready", 60000)) << root.Get("err");
  const pid_t helper = ReadyPid(root.Get("err"));
  // Nothing of the helper has a name in the abstract socket namespace.
  std::ifstream unixSockets("/proc/net/unix");
  const std::string sockets((std::istreambuf_iterator<char>(unixSockets)), {});
  EXPECT_FALSE(Has(sockets, "BelnoMidi")) << sockets;

  const pid_t child = fork();
  if (child == 0) {
    // As nobody: every way in must fail; the exit code has a bit for each that did not.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    int reached = 0;
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "BelnoMidi." + std::to_string(helper);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    if (connect(s, reinterpret_cast<sockaddr*>(&addr),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
      reached |= 1;
    if (open("/dev/shm/BelnoMidiShare", O_RDWR) >= 0) reached |= 2;
    for (const char* fd : {"3", "4"})
      if (open(("/proc/" + std::to_string(helper) + "/fd/" + fd).c_str(), O_RDWR) >= 0) reached |= 4;
    _exit(reached);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: its socket, 2: its block, 4: its descriptors";
  kill(player, SIGTERM);
  EXPECT_EQ(WaitEnd(player, 30000), 0) << root.Get("err");
}

// A FIFO, a directory and a sparse file of 6 GB, each named as the music, are refused
// with a message at once; the helper goes on and plays the next file. Seen: the helper
// waited on the FIFO for ever, read the big file whole and ran out of memory on the
// directory. (The player never names such files itself; the helper is checked through
// its client.)
TEST(MidiClient, FilesThatAreNoMusicAreRefusedAndTheMusicAfterThemPlays) {
  SKIP_WITHOUT_HELPER();
  testing::ScratchDir dir;
  const std::string fifo = dir.File("fifo.mid"), folder = dir.File("folder.mid"),
                    huge = dir.File("huge.mid"), song = dir.File("song.mid");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 6ull << 30);
  std::ofstream(song, std::ios::binary) << SmallMidi();

  // The helper writes to our stderr: it goes to a file for the length of the test.
  const std::string errFile = dir.File("err");
  std::fflush(stderr);
  const int savedErr = dup(2);
  const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(errFd, 2);
  close(errFd);
  platform::UseVirtualClock(true);
  const int t0 = static_cast<int>(platform::NowMs());
  const auto start = std::chrono::steady_clock::now();
  {
    sound::TMidiClient client(kHelper, dir.File("midiBlock"), dir.File("out.wav"));
    for (const std::string& bad : {fifo, folder, huge}) {
      client.Play(bad, false);
      platform::AdvanceVirtualClock(500);
    }
    client.Play(song, true);  // at 1500 ms
    platform::AdvanceVirtualClock(2000);
    client.ShutDown();
    EXPECT_EQ(client.Starts(), 1);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  platform::UseVirtualClock(false);
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);
  EXPECT_LT(seconds, 20);

  std::ifstream in(errFile);
  const std::string err((std::istreambuf_iterator<char>(in)), {});
  for (const std::string& refusal : {fifo + ": not a regular file", folder + ": not a regular file",
                                     huge + ": larger than 64 MB"})
    EXPECT_NE(err.find("belno-midi: cannot play " + refusal), std::string::npos) << err;
  const std::vector<uint8_t> wav = testing::ReadBytes(dir.File("out.wav"));
  ASSERT_GT(wav.size(), 44u);
  EXPECT_LT(Peak(wav, 0, t0 + 1500), 50);
  EXPECT_GT(Peak(wav, t0 + 1520, t0 + 3500), 1000);
}

TEST(MidiClient, CommandsThatDoNotFitTheBlockAreRefused) {
  sound::TMidiClient client("/nonexistent/belno-midi", "/nonexistent/midiBlock", "-");
  EXPECT_FALSE(client.SendMidiCommand(std::string(1008, 'a'), false));
  EXPECT_FALSE(client.Play("/" + std::string(1007, 'a'), false));
  EXPECT_EQ(client.Starts(), 0);
}

}  // namespace
}  // namespace belno
