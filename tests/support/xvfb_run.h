// Running the player under a virtual X display (xvfb-run) for the window tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace belno::testing {

// Runs of xvfb-run -a started at the same moment (ctest runs tests in parallel) may pick
// the same display number; the loser's player then finds no X server. Every virtual
// display of the tests is therefore started under this one lock.
inline constexpr const char* kXvfbLock = "flock /tmp/belno-test-xvfb.lock ";

// Shell lines that wait until the virtual display answers (at most ten seconds).
inline constexpr const char* kWaitForDisplay =
    "i=0; until xdpyinfo >/dev/null 2>&1 || [ $i -ge 100 ]; do sleep 0.1; i=$((i+1)); done\n";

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
  // The script starts once the display answers: a player started while the server is
  // still coming up finds no X11 and says there is no display.
  const std::string wrapper = scriptPath + ".display.sh";
  std::ofstream(wrapper) << kWaitForDisplay << ". \"" << scriptPath << "\"\n";
  const std::string cmd = std::string(kXvfbLock) + "timeout " + std::to_string(seconds) +
                          " env -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER " + env +
                          " ASAN_OPTIONS=detect_leaks=0 B=" + std::string(BELNO_BINARY) +
                          " R=" + rootPosix + " xvfb-run -a -s '-screen 0 1024x768x24' sh " +
                          wrapper + " 2>&1";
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
