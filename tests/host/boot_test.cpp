// Start-up end to end: the console lines of booting the kernel, and what a damaged
// kernel does. Each damaged kernel is a copy of the real one in a scratch program
// directory (--root) with one thing broken.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_belno.h"

namespace belno {
namespace {

namespace fs = std::filesystem;
using testing::RunBelnoSplit;

// The kernel directory sits beside the built belno binary.
const fs::path kKernel = fs::path(BELNO_BINARY).parent_path() / "kernel";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A program directory holding a copy of the kernel and a tiny script.
class ScratchRoot {
 public:
  ScratchRoot() {
    char tmpl[] = "/tmp/belno-boot-XXXXXX";
    // mkdtemp makes a unique directory from the template, so parallel runs do not share files.
    dir_ = mkdtemp(tmpl);
    fs::copy(kKernel, dir_ / "kernel", fs::copy_options::recursive);
    Put("hello.belno", "extends Object;\nprint(\"hello\");\n");
  }
  ~ScratchRoot() { fs::remove_all(dir_); }

  // Creates missing parent directories and writes in binary mode, replacing any existing file.
  void Put(const std::string& rel, const std::string& text) const {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // Replaces the first occurrence of `from` in the file by `to`.
  void Edit(const std::string& rel, const std::string& from, const std::string& to) const {
    std::string text = ReadAll(dir_ / rel);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << rel << " has no " << from;
    text.replace(at, from.size(), to);
    Put(rel, text);
  }
  const fs::path& Dir() const { return dir_; }
  // Single-quoted so that the directory path stays one argument in the command string.
  std::string Root() const { return "--root '" + dir_.string() + "'"; }
  std::string Script(const std::string& rel = "hello.belno") const {
    return "'" + (dir_ / rel).string() + "'";
  }

 private:
  fs::path dir_;
};

// True when `lines` appear in `text` in this order, each as a whole line.
::testing::AssertionResult LinesInOrder(const std::string& text,
                                        const std::vector<std::string>& lines) {
  size_t pos = 0;
  for (const std::string& line : lines) {
    size_t at = text.find(line + "\n", pos);
    while (at != std::string::npos && at > 0 && text[at - 1] != '\n')
      at = text.find(line + "\n", at + 1);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << line << "\" missing or out of order in:\n"
                                           << text;
    pos = at + line.size() + 1;
  }
  return ::testing::AssertionSuccess();
}

const std::vector<std::string> kStartUpLines = {
    "Welcome to Belno System Ver 1.16",
    "",
    "Starting System..",
    "Loading Enviroment Values",
    "Loading Modules..",
    "Loading Kernel Resources..",
    "Compiling Kernel Resources..",
    "Compiling kernel/lang/Object.belno",
    "Setting Native Interfaces..",
    "Ready",
};

TEST(Boot, ConsoleShowsTheStartUpLinesInOrder) {
  // Runs one headless frame with console output; the expected lines are on stderr.
  auto r = RunBelnoSplit("--headless --console --frames 1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(LinesInOrder(r.err, kStartUpLines));
  // Every kernel class compiles and every native that exists binds without a message.
  EXPECT_EQ(r.err.find("belno: "), std::string::npos) << r.err;
}

TEST(Boot, ScriptRunsBootTheSameKernel) {
  auto r = RunBelnoSplit("--console script '" BELNO_SOURCE_DIR "/tests/scripts/globals.belno'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(LinesInOrder(r.err, kStartUpLines));
  EXPECT_EQ(r.err.find("belno: "), std::string::npos) << r.err;
}

TEST(Boot, WithoutConsoleStartUpIsQuiet) {
  auto r = RunBelnoSplit("script '" BELNO_SOURCE_DIR "/tests/scripts/globals.belno'");
  EXPECT_EQ(r.status, 0);
  // Without --console, a normal boot writes nothing to stderr.
  EXPECT_EQ(r.err, "");
}

TEST(Boot, MissingKernelFileEndsTheProgram) {
  ScratchRoot root;
  fs::remove(root.Dir() / "kernel" / "resource.belnores");
  // Both headless and script modes must exit with status 1, name the missing file, say it cannot
  // be found, and print nothing from the script.
  for (const std::string& how :
       std::vector<std::string>{"--headless --frames 5", "script " + root.Script()}) {
    auto r = RunBelnoSplit(root.Root() + " " + how);
    EXPECT_EQ(r.status, 1) << how << "\n" << r.err;
    EXPECT_NE(r.err.find("resource.belnores"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("が見つかりません"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(Boot, KernelFileWithoutObjectClassEndsTheProgram) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"no markup", "this is not markup at all"},
      {"cut short",
       "<resourcelist name=\"root\">\n <resourcelist name=\"classes\">\n  <class name=\"Obj"},
      {"no Object",
       "<resourcelist name=\"root\">\n <resourcelist name=\"usrglobal\">\n"
       " </resourcelist>\n</resourcelist>\n"},
      {"unknown tag", "<nonsense name=\"root\"/>\n"},
  };
  // Each malformed resource list is written into a fresh copy of the kernel, and each must end
  // start-up with status 1 and a belno: message before the script prints anything.
  for (const Case& c : cases) {
    ScratchRoot root;
    root.Put("kernel/resource.belnores", c.text);
    auto r = RunBelnoSplit(root.Root() + " script " + root.Script());
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("belno: "), std::string::npos) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
  }
}

TEST(Boot, ObjectClassThatDoesNotCompileEndsTheProgram) {
  ScratchRoot root;
  // Breaks the parameter list of update, which Object must compile for start-up to go on.
  root.Edit("kernel/lang/Object.belno", "function update() {", "function update( {");
  auto r = RunBelnoSplit(root.Root() + " --headless --frames 3");
  EXPECT_EQ(r.status, 1) << r.err;
  // The syntax-error message must name the class by its resource path, classes.lang.Object.
  EXPECT_NE(r.err.find("文法エラー"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("classes.lang.Object"), std::string::npos) << r.err;
}

TEST(Boot, KernelClassThatDoesNotCompileIsReportedAndStartUpGoesOn) {
  ScratchRoot root;
  // Ranking comes early in no order that matters; Sprite has subclasses (Char, TextChar).
  root.Edit("kernel/net/Ranking.belno", "function", "functio");
  root.Edit("kernel/scr/Sprite.belno", "function", "function function");
  auto r = RunBelnoSplit(root.Root() + " --console script " + root.Script());
  // Status 0 and "hello" show the script still ran after the broken classes were reported.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hello\n");
  EXPECT_NE(r.err.find("belno: 文法エラー:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Ranking.belno"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Sprite.belno"), std::string::npos) << r.err;
  // The subclasses of the broken class are named, and the rest of the kernel is there.
  EXPECT_NE(r.err.find("クラスCharはスーパークラスがコンパイルできないため"), std::string::npos)
      << r.err;
  EXPECT_TRUE(LinesInOrder(
      r.err, {"Compiling Kernel Resources..", "Setting Native Interfaces..", "Ready"}));
  // A script built on the broken class does not compile; one that avoids it runs.
  root.Put("ship.belno", "extends Char;\nprint(\"never\");\n");
  // Char cannot compile without Sprite, so a script extending it fails with status 1 and its error
  // names the script.
  auto ship = RunBelnoSplit(root.Root() + " script " + root.Script("ship.belno"));
  EXPECT_EQ(ship.status, 1) << ship.err;
  EXPECT_EQ(ship.out, "");
  EXPECT_NE(ship.err.find("ship"), std::string::npos) << ship.err;
}

TEST(Boot, MissingNativeMethodIsReportedAndStartUpGoesOn) {
  ScratchRoot root;
  // Removes both the native declaration and its only call, so version() returns 0 and only the
  // unbound native is reported.
  root.Edit("kernel/lang/System.belno", "native _n_version;", "");
  root.Edit("kernel/lang/System.belno", "return _n_version();", "return 0;");
  root.Put("version.belno",
           "extends Object;\ns = new System();\nprint(s.version());\nprint(\"goes on\");\n");
  auto r = RunBelnoSplit(root.Root() + " --console script " + root.Script("version.belno"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\ngoes on\n");
  EXPECT_NE(r.err.find("belno: クラスSystemのnative関数_n_versionは未定義です"), std::string::npos)
      << r.err;
  EXPECT_TRUE(LinesInOrder(r.err, {"Setting Native Interfaces..", "Ready"}));
}

TEST(Boot, MissingGlobalListIsMadeSoGlobalsStillWork) {
  ScratchRoot root;
  // Renaming the list leaves the kernel without usrglobal; the run must name it yet still give $g
  // + 1 = 6.
  root.Edit("kernel/resource.belnores", "<resourcelist name=\"usrglobal\">",
            "<resourcelist name=\"other\">");
  root.Put("g.belno", "extends Object;\n$g = 5;\nprint($g + 1);\n");
  auto r = RunBelnoSplit(root.Root() + " --console script " + root.Script("g.belno"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6\n");
  EXPECT_NE(r.err.find("usrglobal"), std::string::npos) << r.err;
}

TEST(Boot, ABadInputFileIsNamedWithItsLine) {
  ScratchRoot root;
  root.Put("keys.in", "1 down 65\n2 pres 65\n");
  const std::string keys = "'" + (root.Dir() / "keys.in").string() + "'";
  for (const std::string& how :
       std::vector<std::string>{"--headless --frames 3 --input " + keys,
                                "script --input " + keys + " " + root.Script()}) {
    // No --root here, so the real kernel boots; both modes must exit with status 1 before the
    // script prints anything.
    auto r = RunBelnoSplit(how);
    EXPECT_EQ(r.status, 1) << how << ": a file that cannot be used";
    EXPECT_NE(r.err.find("keys.in:2: expected \"down\", \"up\", \"move\", \"press\", \"release\", "
                         "\"axis\", \"button\", \"detach\", \"inputbox\" or \"selectbox\" "
                         "(\"2 pres 65\")"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace belno
