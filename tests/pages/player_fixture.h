// Runs the real player on pages written by the test, in a program directory of its own:
// a copy of the kernel, the test's Usr and pages, and a Temp directory that only this
// test's runs use.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "storage/temp_dir.h"

namespace belno::testing {

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(BELNO_SOURCE_DIR) + "/kernel", root.Posix("kernel"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(root.Posix("Usr"));
  }

  // Writes a text file below the program directory, each line followed by CR LF.
  void Put(const std::string& rel, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    root.Put(rel, text);
  }

  // Runs the player headless in the program directory. `out` gets what scripts
  // printed (stdout), `err` message boxes and, with --console, console lines.
  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  Run Play(const std::string& args) {
    return Belno("--headless --root " + root.Posix() + " " + args);
  }
  // As Play with `belno script FILE`.
  Run Script(const std::string& file, const std::string& args = std::string()) {
    return Belno("script " + root.Posix(file) + " --root " + root.Posix() + " " + args);
  }
  Run Belno(const std::string& args) { return BelnoWithEnv("", args); }
  // The player with `env` before it (a shell fragment such as "-u DISPLAY"); every run is
  // bounded, so a hang is a failure, not a stuck test.
  Run BelnoWithEnv(const std::string& env, const std::string& args) {
    const std::string cmd = "env " + env + " timeout 120 " + std::string(BELNO_BINARY) + " " +
                            args + " 2>" + root.Posix("stderr.txt");
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, "", ""};
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), out, root.Get("stderr.txt")};
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }
  static bool Has(const std::string& text, const std::string& utf8) {
    return text.find(utf8) != std::string::npos;
  }
  static size_t Count(const std::string& text, const std::string& utf8) {
    size_t n = 0;
    for (size_t at = text.find(utf8); at != std::string::npos; at = text.find(utf8, at + 1)) ++n;
    return n;
  }

  TempDir root;
};

}  // namespace belno::testing
