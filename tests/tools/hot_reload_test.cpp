// --watch: a class source changed while the page plays reloads the page with the new
// behaviour; a change that does not compile is reported and the old page plays on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "pages/player_fixture.h"

namespace belno {
namespace {

using namespace std::chrono_literals;

class HotReload : public testing::PlayerTest {
 protected:
  void TearDown() override { Stop(); }

  void WriteTalker(const std::string& say, const std::string& end = "update();") {
    Put("game/Talker.belno",
        {"extends Object;", "n = 0;",
         "while (1) { n++; if (n % 50 == 0) print(\"" + say + " \" + n); " + end + " }"});
  }

  // game/page.cmml: one object of the class CLS from game/CLS.belno and of each class of
  // `others` (game/NAME.belno), and the sheet game/sprites.png when `sheet`.
  void PutPage(const std::string& cls, const std::vector<std::string>& others = {},
               bool sheet = false) {
    std::vector<std::string> lines = {"<resourcelist name=\"usr\">"};
    if (sheet)
      lines.insert(lines.end(),
                   {" <resourcelist name=\"patterns\">",
                    "  <cpattern name=\"$pat\" src=\"sprites.png\"/>", " </resourcelist>"});
    lines.push_back(" <resourcelist name=\"classes\">");
    std::vector<std::string> all = others;
    all.insert(all.begin(), cls);
    for (const std::string& c : all)
      lines.push_back("  <class name=\"" + c + "\" src=\"" + c + ".belno\"/>");
    lines.insert(lines.end(), {" </resourcelist>", " <resourcelist name=\"gen\">"});
    for (const std::string& c : all)
      lines.push_back("  <generator className=\"" + c + "\" name=\"$" + c + "\"/>");
    lines.insert(lines.end(), {" </resourcelist>", "</resourcelist>"});
    Put("game/page.cmml", lines);
  }

  // The player, headless, as a child of ours with its output in a file.
  void Start(const std::string& args) {
    const std::string cmd = "exec " + std::string(BELNO_BINARY) + " --headless --root " +
                            root.Posix() + " " + args + " >" + root.Posix("out.txt") + " 2>&1";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Whether the player still runs (it is reaped once it has ended).
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  // Waits until the output holds `text` after byte `from`; the position after it, or
  // npos after 30 s or once the player has ended without it.
  size_t WaitFor(const std::string& text, size_t from = 0) {
    for (auto end = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < end;) {
      const bool running = Running();
      const std::string out = root.Get("out.txt");
      const size_t at = out.size() > from ? out.find(text, from) : std::string::npos;
      if (at != std::string::npos) return at + text.size();
      if (!running) break;
      std::this_thread::sleep_for(20ms);
    }
    return std::string::npos;
  }

  pid_t pid_ = -1;
};

TEST_F(HotReload, AChangedClassPlaysAtOnceAndABrokenOneLeavesTheOldPagePlaying) {
  PutPage("Talker");
  WriteTalker("old");
  Start("--watch --frames 100000000 " + root.Posix("game/page.cmml"));
  size_t at = WaitFor("old 50");
  ASSERT_NE(at, std::string::npos) << root.Get("out.txt");

  WriteTalker("new");
  at = WaitFor("new 50", at);
  ASSERT_NE(at, std::string::npos) << root.Get("out.txt").substr(0, 4000);
  const std::string out = root.Get("out.txt");
  EXPECT_TRUE(Has(out, "Talker.belno changed")) << out.substr(0, 4000);
  EXPECT_TRUE(Has(out, "reloading")) << out.substr(0, 4000);

  // A missing ";": the error is said with its place, and "new" goes on counting.
  WriteTalker("broken", "print(1) update();");
  at = WaitFor("found \"update\"", at);
  ASSERT_NE(at, std::string::npos) << root.Get("out.txt").substr(0, 4000);
  at = WaitFor("the page plays on", at);
  ASSERT_NE(at, std::string::npos);
  at = WaitFor("new ", at);
  EXPECT_NE(at, std::string::npos);
  Stop();
  EXPECT_FALSE(Has(root.Get("out.txt"), "\nbroken 50"));
}

// A changed page file reloads too: the page's new generator plays.
TEST_F(HotReload, AChangedPageFilePlaysItsNewObjects) {
  WriteTalker("old");
  Put("game/Other.belno", {"extends Object;", "n = 0;",
                           "while (1) { n++; if (n % 50 == 0) print(\"other \" + n); update(); }"});
  PutPage("Talker");
  Start("--watch --frames 100000000 " + root.Posix("game/page.cmml"));
  size_t at = WaitFor("old 50");
  ASSERT_NE(at, std::string::npos) << root.Get("out.txt");
  PutPage("Other");
  at = WaitFor("other 50", at);
  ASSERT_NE(at, std::string::npos) << root.Get("out.txt").substr(0, 4000);
  EXPECT_TRUE(Has(root.Get("out.txt"), "page.cmml changed")) << root.Get("out.txt").substr(0, 4000);
}

// A save the page cannot load never ends the run. Each case breaks a file of the playing
// page as an editor or a careless author may; the fault is said, the old page plays on
// (or, where no check could foresee it, the run waits), and the next good save reloads.
TEST_F(HotReload, ABadSaveKeepsTheRunAndTheNextGoodSaveReloads) {
  const std::string png = [] {
    std::ifstream in(std::string(BELNO_SOURCE_DIR) + "/examples/keys/sprites.png",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_FALSE(png.empty());
  struct Case {
    const char* name;
    std::function<void()> spoil;  // the bad save
    const char* said;             // what the player says of it ("" : nothing)
    bool oldPlays;                // the old page is seen playing after it
    std::function<void()> mend;   // the next good save
    const char* played;           // what the mended page prints
  } cases[] = {
      {"a class with a syntax error, then the sheet saved",
       [&] {
         WriteTalker("broken", "print(1) update();");
         EXPECT_NE(WaitFor("the page plays on"), std::string::npos);
         root.Put("game/sprites.png", png);
       },
       "sprites.png changed", true, [&] { WriteTalker("new"); }, "new 50"},
      {"a class missing for half a second",
       [&] {
         std::filesystem::rename(root.Posix("game/Talker.belno"), root.Posix("game/Talker.belno~"));
         std::this_thread::sleep_for(500ms);
       },
       "", false, [&] { WriteTalker("new"); }, "new 50"},
      {"a class empty for a moment",
       [&] {
         root.Put("game/Talker.belno", "");
         std::this_thread::sleep_for(300ms);
       },
       "", false, [&] { WriteTalker("new"); }, "new 50"},
      {"a page naming a class whose source is missing", [&] { PutPage("Talker", {"Ghost"}, true); },
       "Ghost.belno is missing", true,
       [&] {
         Put("game/Ghost.belno",
             {"extends Object;", "n = 0;",
              "while (1) { n++; if (n % 50 == 0) print(\"ghost \" + n); update(); }"});
       },
       "ghost 50"},
      {"a page whose classes extend each other",
       [&] {
         Put("game/A.belno", {"extends B;"});
         Put("game/B.belno", {"extends A;"});
         PutPage("Talker", {"A", "B"}, true);
       },
       "the page could not be started", false,
       [&] {
         PutPage("Talker", {}, true);
         WriteTalker("new");
       },
       "new 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    std::filesystem::remove(root.Posix("out.txt"));
    std::filesystem::remove(root.Posix("game/Ghost.belno"));
    root.Put("game/sprites.png", png);
    PutPage("Talker", {}, true);
    WriteTalker("old");
    Start("--watch --frames 100000000 " + root.Posix("game/page.cmml"));
    size_t at = WaitFor("old 50");
    if (at == std::string::npos) {
      ADD_FAILURE() << root.Get("out.txt");
      continue;
    }
    c.spoil();
    if (*c.said) at = WaitFor(c.said, at);
    if (c.oldPlays && at != std::string::npos) at = WaitFor("\nold ", at);
    EXPECT_NE(at, std::string::npos) << root.Get("out.txt").substr(0, 4000);
    c.mend();
    EXPECT_NE(WaitFor(c.played), std::string::npos) << root.Get("out.txt").substr(0, 4000);
    EXPECT_TRUE(Running()) << root.Get("out.txt").substr(0, 4000);
    Stop();
    const std::string out = root.Get("out.txt");
    // Nothing half-written was loaded: no object lost its methods, no run-time error.
    EXPECT_FALSE(Has(out, "定義されていません")) << out.substr(0, 4000);
    EXPECT_FALSE(Has(out, "実行時エラー")) << out.substr(0, 4000);
    // A fault is reported in full once, however many saves it blocks.
    EXPECT_LE(Count(out, "found \"update\""), 1u) << out.substr(0, 4000);
  }
}

}  // namespace
}  // namespace belno
