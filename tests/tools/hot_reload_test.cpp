// --watch: a class source changed while the page plays reloads the page with the new
// behaviour; a change that does not compile is reported and the old page plays on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pages/player_fixture.h"

namespace belno {
namespace {

using namespace std::chrono_literals;

class HotReload : public testing::PlayerTest {
 protected:
  void TearDown() override { Stop(); }

  void WriteTalker(const std::string& say, const std::string& end = "update();") {
    Put("game/Talker.belno", {"extends Object;", "n = 0;",
                              "while (1) { n++; if (n % 50 == 0) print(\"" + say + " \" + n); " +
                                  end + " }"});
  }

  // game/page.cmml: one object of the class CLS from game/CLS.belno.
  void PutPage(const std::string& cls) {
    Put("game/page.cmml", {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
                           "  <class name=\"" + cls + "\" src=\"" + cls + ".belno\"/>",
                           " </resourcelist>", " <resourcelist name=\"gen\">",
                           "  <generator className=\"" + cls + "\" name=\"$t\"/>",
                           " </resourcelist>", "</resourcelist>"});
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

  // Waits until the output holds `text` after byte `from`; the position after it, or
  // npos after 30 s.
  size_t WaitFor(const std::string& text, size_t from = 0) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      const std::string out = root.Get("out.txt");
      const size_t at = out.size() > from ? out.find(text, from) : std::string::npos;
      if (at != std::string::npos) return at + text.size();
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

}  // namespace
}  // namespace belno
