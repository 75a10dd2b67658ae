// A process that never pauses: cut off by its step's allowance of instructions three
// steps in a row, it is named once on stderr (object, method, file and line), and the
// game plays on with its exit code unchanged. Traces through the placement program name
// the page and its generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_belno.h"
#include "support/xvfb_run.h"

namespace belno {
namespace {

using testing::RunBelnoSplit;

constexpr const char* kReport = "steps without pausing (an endless loop?)";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A page with the object Loop (its main code is `loopSource`) and Tick, which prints
// "tick" every step.
class LoopPage {
 public:
  explicit LoopPage(const std::string& loopSource) {
    char tmpl[] = "/tmp/belno_loop_XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::ofstream(dir_ + "/Loop.belno") << loopSource;
    std::ofstream(dir_ + "/Tick.belno") << "extends Object;\r\nwhile (1) {\r\n  print(\"tick\");\r\n"
                                           "  update();\r\n}\r\n";
    std::ofstream(dir_ + "/loop.cmml")
        << "<resourcelist name=\"usr\">\r\n <resourcelist name=\"classes\">\r\n"
           "  <class name=\"Loop\" src=\"Loop.belno\"/>\r\n"
           "  <class name=\"Tick\" src=\"Tick.belno\"/>\r\n </resourcelist>\r\n"
           " <resourcelist name=\"gen\">\r\n  <generator className=\"Loop\" name=\"$loop\"/>\r\n"
           "  <generator className=\"Tick\" name=\"$tick\"/>\r\n </resourcelist>\r\n"
           "</resourcelist>\r\n";
  }
  ~LoopPage() { std::filesystem::remove_all(dir_); }
  LoopPage(const LoopPage&) = delete;
  LoopPage& operator=(const LoopPage&) = delete;
  std::string Page() const { return dir_ + "/loop.cmml"; }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

// Loop's main code calls spin(), which loops on line 6.
constexpr const char* kSpin =
    "extends Object;\r\nfunction spin() {\r\n  var i;\r\n  i = 0;\r\n  while (1) {\r\n"
    "    i = i + 1;\r\n  }\r\n}\r\nupdate();\r\nspin();\r\n";

TEST(EndlessLoop, ReportedOnceWithItsPlaceWhileTheGamePlaysOn) {
  LoopPage page(kSpin);
  for (const char* console : {"", "--console "}) {
    auto r = RunBelnoSplit(std::string("--headless ") + console + "--frames 20 " + page.Page());
    EXPECT_EQ(r.status, 0) << console << r.err;
    EXPECT_EQ(Count(r.out, "tick"), 20u) << console << r.out;
    EXPECT_EQ(Count(r.err, kReport), 1u) << console << r.err;
    const std::string line = "belno: Loop@";
    const size_t at = r.err.find(line);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string report = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(report.find(" has run 3 steps without pausing (an endless loop?) in Loop.spin at " +
                          page.Dir() + "/Loop.belno:6"),
              std::string::npos)
        << report;
  }
}

TEST(EndlessLoop, ReportedOnceInAWindowToo) {
  if (!testing::HaveXvfb()) GTEST_SKIP() << "no xvfb-run";
  LoopPage page(kSpin);
  std::ofstream(page.Dir() + "/run.sh") << "\"$B\" --frames 20 \"$R/loop.cmml\"\n";
  int status = -1;
  const std::string out = testing::RunOnXvfb(page.Dir() + "/run.sh", page.Dir(), "", 120, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(Count(out, kReport), 1u) << out;
  EXPECT_NE(out.find("in Loop.spin at " + page.Dir() + "/Loop.belno:6"), std::string::npos) << out;
}

// A loop that takes two steps and then pauses is not reported, however often it runs; a
// longer one is reported each time it is entered anew, and not again within one run of it.
TEST(EndlessLoop, OnlyThreeCutStepsInARowAreReported) {
  struct Case {
    int iterations;  // of a loop of some 7 instructions, then update()
    size_t least;
    size_t most;
  };
  for (const Case c : {Case{40000, 0, 0}, Case{300000, 3, 4}}) {
    LoopPage page("extends Object;\r\nwhile (1) {\r\n  for (i = 0; i < " + std::to_string(c.iterations) +
                  "; i++) {}\r\n  update();\r\n}\r\n");
    // The long loop takes some 17 steps, so 60 steps enter it three or four times.
    auto r = RunBelnoSplit("--headless --frames 60 " + page.Page());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "tick"), 60u);
    const size_t reports = Count(r.err, kReport);
    EXPECT_GE(reports, c.least) << c.iterations << ": " << r.err;
    EXPECT_LE(reports, c.most) << c.iterations << ": " << r.err;
    if (c.least > 0) {
      EXPECT_EQ(Count(r.err, "in Loop main code at " + page.Dir() + "/Loop.belno:3"), reports);
    }
  }
}

TEST(EndlessLoop, AScriptsMainLoopIsReported) {
  char tmpl[] = "/tmp/belno_loopscript_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/Spin.belno") << "extends Object;\r\nprint(\"start\");\r\nwhile (1) {}\r\n";
  auto r = RunBelnoSplit("script " + dir + "/Spin.belno --frames 20");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "start\n");
  EXPECT_EQ(Count(r.err, kReport), 1u) << r.err;
  EXPECT_NE(r.err.find("in Spin main code at " + dir + "/Spin.belno:3"), std::string::npos) << r.err;
}

// The placement program is the player's working file in Temp: a trace through one of
// its statements names the page file and the generator that placed the object.
TEST(PlacementTrace, NamesThePageAndTheGeneratorNotTheTempFile) {
  struct Case {
    const char* what;
    const char* loop;  // Loop.belno
    const char* inLoop;  // the trace's entry in Loop.belno
  };
  for (const Case c : {
           Case{"a constructor that never ends",
                "extends Object;\r\nconstructor Loop() {\r\n  while (1) {}\r\n}\r\nwhile (1) update();\r\n",
                "/Loop.belno:3"},
           Case{"an error in onGenerate",
                "extends Object;\r\nfunction onGenerate() {\r\n  a = null;\r\n  a.foo();\r\n}\r\n"
                "while (1) update();\r\n",
                "/Loop.belno:4"},
       }) {
    LoopPage page(c.loop);
    auto r = RunBelnoSplit("--headless --frames 5 " + page.Page());
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
    const std::string trace = "belno:   at " + page.Dir() + c.inLoop + "\nbelno:   at " + page.Page() +
                              " (generator usr.gen.$loop, class Loop)\n";
    EXPECT_NE(r.err.find(trace), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find("Temp"), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace belno
