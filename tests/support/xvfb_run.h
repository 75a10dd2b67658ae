// Running the player under a virtual X display (xvfb-run) for the window tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace belno::testing {

// The script that starts a virtual display for a test: under one lock, on a random
// display number, given up for another number if it does not answer (see the script).
inline constexpr const char* kOnXvfb = BELNO_SOURCE_DIR "/tests/support/on-xvfb ";

inline bool HaveXvfb() {
  return std::system(
             "command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 "
             "&& command -v import >/dev/null 2>&1") == 0;
}

// What the player prints when it cannot open the display it was given.
inline constexpr const char* kNoDisplay = "belno: no display (";

// True when `text` or one of the .txt files directly in `dir` (where the scripts send
// the player's output) holds the player's no-display message.
inline bool PlayerFoundNoDisplay(const std::string& text, const std::string& dir) {
  if (text.find(kNoDisplay) != std::string::npos) return true;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".txt" || !e.is_regular_file(ec)) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (body.find(kNoDisplay) != std::string::npos) return true;
  }
  return false;
}

// Runs the sh script `scriptPath` under a 1024 x 768 virtual display with the player's
// binary as $B and `rootPosix` as $R, `env` added to the environment (after the test
// environment's SDL drivers are removed), within `seconds` of getting a display; returns
// its stdout and stderr, and its exit status in `status` when given.
//
// A virtual display that answered its first client can still refuse the player on a
// loaded machine (the player then says it found no display and ends). That is the test
// machine failing, not the player: the run is made again on a fresh display, up to three
// times in all.
inline std::string RunOnXvfb(const std::string& scriptPath, const std::string& rootPosix,
                             const std::string& env, int seconds, int* status = nullptr) {
  const std::string cmd = "env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER " + env +
                          " ASAN_OPTIONS=detect_leaks=0 B=" + std::string(BELNO_BINARY) +
                          " R=" + rootPosix + " " + kOnXvfb + "-t " + std::to_string(seconds) +
                          " " + scriptPath + " 2>&1";
  std::string out;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    out.clear();
    int st = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      st = pclose(p);
    }
    if (status) *status = (st != -1 && WIFEXITED(st)) ? WEXITSTATUS(st) : -1;
    if (!PlayerFoundNoDisplay(out, rootPosix)) break;
    std::fprintf(stderr, "the player found no display (attempt %d); again on another\n",
                 attempt);
  }
  return out;
}

}  // namespace belno::testing
