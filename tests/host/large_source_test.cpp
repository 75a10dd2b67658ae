// A large class source: parse, compile and script hold at most 50 times its size at
// their peak (resident set, the kernel and the player included), and a class file is
// written for the script. The source is expression-heavy, the densest kind of tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace belno {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSourceBytes = 2 * 1024 * 1024;
constexpr double kMostTimesTheSource = 50;

// Methods of one or two statements with long expressions, and a main part calling two.
std::string GeneratedSource() {
  std::string text = "extends Object;\n";
  for (int i = 0; text.size() < kSourceBytes; ++i) {
    const std::string n = std::to_string(i), k = std::to_string(i * 37 % 1000);
    if (i % 2 == 0) {
      text += "function f" + n + "(a, b, c) {\n  var t;\n  t = a * " + k +
              " + b * 3 - c / 4 + (a - b) * (c + 7) - a % 5 + b;\n  return t + a * b - c;\n}\n";
    } else {
      text += "function g" + n + "(a, b, c) {\n  return a * b + c * " + k +
              " - (a + b) * (b - c) / 3 + a % (b + 1) - c * c + b;\n}\n";
    }
  }
  return text + "print(\"done \" + (f0(1, 2, 3) + g1(3, 4, 5)));\n";
}

struct PlayerRun {
  int status = -1;
  long peakKb = 0;  // the peak resident set
};

// Runs the player with `args`, its standard output into `out`.
PlayerRun RunPlayer(const std::vector<std::string>& args, const fs::path& out) {
  std::vector<std::string> all = {BELNO_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child's peak counts what the forked test held too, as a maximum: the test is
  // small beside the limits checked here.
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0) _exit(126);
    dup2(fd, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  PlayerRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKb = usage.ru_maxrss;
  return run;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LargeSource : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/belno-large-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // A program directory of its own: the class files of this run start afresh.
    fs::copy(fs::path(BELNO_BINARY).parent_path() / "kernel", dir_ / "kernel",
             fs::copy_options::recursive);
    source_ = dir_ / "Large.belno";
    std::ofstream(source_, std::ios::binary) << GeneratedSource();
  }
  void TearDown() override { fs::remove_all(dir_); }

  double TimesTheSource(const PlayerRun& run) const {
    return static_cast<double>(run.peakKb) * 1024 / static_cast<double>(fs::file_size(source_));
  }

  fs::path dir_, source_;
};

TEST_F(LargeSource, ParseCompileAndScriptHoldAtMostFiftyTimesTheSource) {
  const fs::path out = dir_ / "out.txt";
  for (const char* tool : {"parse", "compile", "script"}) {
    SCOPED_TRACE(tool);
    const PlayerRun run = RunPlayer({"--root", dir_.string(), tool, source_.string()}, out);
    ASSERT_EQ(run.status, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitizer build's player keeps freed memory in quarantine and pads every block:
    // its peak says nothing of the player's.
    EXPECT_LE(TimesTheSource(run), kMostTimesTheSource) << run.peakKb << " KB";
#endif
  }
  EXPECT_EQ(ReadAll(out), "done 176.58332824707\n");  // the methods ran
  // The script's class compiled, so its class file is there.
  bool classFile = false;
  for (const auto& e : fs::directory_iterator(dir_ / "Temp"))
    classFile |= e.path().filename().string().find("Largebelno") != std::string::npos;
  EXPECT_TRUE(classFile);
}

}  // namespace
}  // namespace belno
