// The player binary end to end: --frames ends the run, headless runs never wait
// on the real clock, and a run on a real (virtual X) display ends the same way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "support/run_belno.h"
#include "support/xvfb_run.h"

namespace belno {
namespace {

using testing::RunBelno;

TEST(HeadlessRun, FramesEndTheRun) {
  for (const char* frames : {"0", "1", "3", "60"}) {
    auto r = RunBelno(std::string("--headless --frames ") + frames);
    EXPECT_EQ(r.status, 0) << frames << ": " << r.out;
  }
}

TEST(HeadlessRun, VirtualClockNeverSleeps) {
  // A page whose one object only waits: the run measures the clock, not the drawing
  // of a game (the bundled game draws a full picture every step).
  char dir[] = "/tmp/belno_idle_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/Idle.belno") << "extends Object;\r\nwhile (1) update();\r\n";
  std::ofstream(std::string(dir) + "/idle.cmml")
      << "<resourcelist name=\"usr\">\r\n <resourcelist name=\"classes\">\r\n"
         "  <class name=\"Idle\" src=\"Idle.belno\"/>\r\n </resourcelist>\r\n"
         " <resourcelist name=\"gen\">\r\n  <generator className=\"Idle\" name=\"$idle\"/>\r\n"
         " </resourcelist>\r\n</resourcelist>\r\n";
  // 10000 steps of 17 ms are 170 s of game time: a clock that slept could not finish
  // within the limit, while the sanitizer build (which draws each step's picture about
  // fifty times slower) still does.
  auto start = std::chrono::steady_clock::now();
  auto r = RunBelno("--headless --frames 10000 " + std::string(dir) + "/idle.cmml");
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_LT(seconds, 60);
}

// A text of 10 MB on screen: each step draws only what shows, so steps stay short and
// SIGTERM ends the run at once (a step that drew the whole line took some 16 s, and the
// signal waited for it).
TEST(HeadlessRun, AHugeTextKeepsStepsShortAndSigtermEndsTheRun) {
  char dir[] = "/tmp/belno_hugetext_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::ofstream(std::string(dir) + "/Huge.belno")
      << "extends TextChar;\r\nconstructor Huge() {\r\n  super();\r\n  text = \"0123456789\";\r\n"
         "  for (i = 0; i < 20; i++) text = text + text;\r\n}\r\n"
         "print(\"drawing\");\r\nwhile (1) update();\r\n";
  std::ofstream(std::string(dir) + "/huge.cmml")
      << "<resourcelist name=\"usr\">\r\n <resourcelist name=\"classes\">\r\n"
         "  <class name=\"Huge\" src=\"Huge.belno\"/>\r\n </resourcelist>\r\n"
         " <resourcelist name=\"gen\">\r\n  <generator className=\"Huge\" name=\"$huge\"/>\r\n"
         " </resourcelist>\r\n</resourcelist>\r\n";
  const std::string page = std::string(dir) + "/huge.cmml";
  auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  const double cpuBefore = cpu();
  auto start = std::chrono::steady_clock::now();
  auto r = RunBelno("--headless --frames 40 " + page);
  const double frames = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = cpu() - cpuBefore;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("drawing"), std::string::npos) << r.out;
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizers' copying of the text says nothing here
  EXPECT_LT(frames, 30) << "seconds for 40 steps";
  // Start-up and 40 steps of 17 ms, with room: each step copied the text into its
  // sprite (some 40 ms of CPU a step) before long texts were shared between steps.
  EXPECT_LT(cpuSeconds, 1.5) << "seconds of CPU for start-up and 40 steps";
#endif
  // SIGTERM two seconds into an endless run.
  start = std::chrono::steady_clock::now();
  const std::string cmd = "timeout -s TERM 2 " + std::string(BELNO_BINARY) +
                          " --headless --frames 100000000 " + page + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  const double ended = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_LT(ended, 2 + 8) << "seconds until the run ended";
}

TEST(HeadlessRun, StartUpLinesReachTheConsole) {
  auto r = RunBelno("--headless --console --frames 2");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Belnoを初期化しています"), std::string::npos) << r.out;
}

TEST(DisplayRun, FramesEndTheRunUnderXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  // Without a boot process each pass counts; idle passes come from the 50 ms
  // timer, so 20 of them take about a second, the splash window included.
  // The X11 and D-Bus libraries SDL loads keep a few blocks to the end of the
  // process; they are not ours, so leak checking is off for this child.
  int status = -1;
  const std::string out = testing::RunOnXvfb(BELNO_SOURCE_DIR "/tests/support/frames-20.sh",
                                             BELNO_SOURCE_DIR "/tests/support", "", 120, &status);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace belno
