// Every tests/scripts/NAME.belno runs under `belno script`; its stdout must equal
// NAME.out byte for byte (no file: no output) and its exit code the "// exit: N"
// directive (default 0). Other directives in the leading comment lines:
//   // stderr: TEXT   stderr contains TEXT (UTF-8)
//   // input: FILE    --input with FILE from this directory
//   // args: ...      further command-line options
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_belno.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(BELNO_SOURCE_DIR) / "tests" / "scripts";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Script {
  std::string name;
  int exitCode = 0;
  std::vector<std::string> stderrTexts;
  std::string args;
};

Script ReadScript(const std::string& name) {
  Script s;
  s.name = name;
  std::istringstream lines(ReadFile(kDir / (name + ".belno")));
  std::string line;
  auto directive = [&](const std::string& key, std::string& value) {
    const std::string prefix = "// " + key + ": ";
    if (line.rfind(prefix, 0) != 0) return false;
    value = line.substr(prefix.size());
    return true;
  };
  while (std::getline(lines, line) && line.rfind("//", 0) == 0) {
    std::string v;
    if (directive("exit", v)) s.exitCode = std::stoi(v);
    if (directive("stderr", v)) s.stderrTexts.push_back(v);
    if (directive("input", v)) s.args += " --input '" + (kDir / v).string() + "'";
    if (directive("args", v)) s.args += " " + v;
  }
  return s;
}

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kDir))
    if (entry.path().extension() == ".belno") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ScriptRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptRun, OutputAndExitCode) {
  const Script s = ReadScript(GetParam());
  const fs::path expected = kDir / (s.name + ".out");
  auto r = testing::RunBelnoSplit("script" + s.args + " '" + (kDir / (s.name + ".belno")).string() +
                                  "'");
  EXPECT_EQ(r.status, s.exitCode) << "stderr:\n" << r.err;
  EXPECT_EQ(r.out, fs::exists(expected) ? ReadFile(expected) : std::string()) << "stderr:\n"
                                                                              << r.err;
  for (const std::string& text : s.stderrTexts)
    EXPECT_NE(r.err.find(text), std::string::npos) << "missing on stderr: " << text << "\n"
                                                   << r.err;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptRun, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace belno
