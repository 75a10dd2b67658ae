// Running the player under a virtual X display (xvfb-run) for the window tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Runs the sh script `scriptPath` under a 1024 x 768 virtual display with the player's
// binary as $B and `rootPosix` as $R, `env` added to the environment (after the test
// environment's SDL drivers are removed), within `seconds`; returns its stdout and
// stderr.
inline std::string RunOnXvfb(const std::string& scriptPath, const std::string& rootPosix,
                             const std::string& env, int seconds) {
  const std::string cmd = "timeout " + std::to_string(seconds) +
                          " env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER " + env +
                          " ASAN_OPTIONS=detect_leaks=0 B=" + std::string(BELNO_BINARY) +
                          " R=" + rootPosix + " " + kOnXvfb + scriptPath + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace belno::testing
