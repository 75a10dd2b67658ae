// Runs the real player on pages written by the test, in a program directory of its own:
// a copy of the kernel, the test's Usr and pages, and a Temp directory that only this
// test's runs use.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "storage/temp_dir.h"

namespace belno::testing {

class PlayerTest : public ::testing::Test {
 protected:
  // Players a test left running in the background (it failed half-way) are ended.
  void TearDown() override {
    for (pid_t pid : spawned_) {
      if (waitpid(pid, nullptr, WNOHANG) != 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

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

  // The player (or `exe`), headless, as a child of ours in the background; its stdout
  // and stderr go to the files `out` and `err` below the program directory.
  pid_t Spawn(const std::string& args, const std::string& out, const std::string& err,
              const std::string& exe = BELNO_BINARY) {
    const std::string cmd = "exec " + exe + " --headless --root " + root.Posix() + " " + args +
                            " >" + root.Posix(out) + " 2>" + root.Posix(err);
    // Emptied here, so that nothing a run before wrote is read as this run's.
    root.Put(out, "");
    root.Put(err, "");
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    spawned_.push_back(pid);
    return pid;
  }
  // Waits up to `ms` for the child `pid` to end: its exit code (128 + signal), or -1
  // when it did not end (it is killed then).
  static int WaitEnd(pid_t pid, int ms) {
    int st = 0;
    for (int waited = 0; waitpid(pid, &st, WNOHANG) == 0; waited += 5) {
      if (waited >= ms) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        return -1;
      }
      usleep(5000);
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  // Waits up to `ms` until the file `rel` below the program directory holds `text`.
  bool WaitForText(const std::string& rel, const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
      if (Has(root.Get(rel), text)) return true;
      usleep(5000);
    }
    return Has(root.Get(rel), text);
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

 private:
  std::vector<pid_t> spawned_;
};

}  // namespace belno::testing
