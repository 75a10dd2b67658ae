// Windowed play on a virtual X display: F12 saves a PNG and F11 records a GIF into
// captures/ beside the project, and the page reloads by default when its class changes.
// Skipped where xvfb-run or xdotool is missing; the run is bounded by a timeout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pages/player_fixture.h"
#include "support/xvfb_run.h"

namespace belno {
namespace {

// Both commands must resolve on the search path; std::system hands back the shell's exit status,
// which is zero only when each `command -v` succeeds.
bool HaveXvfb() {
  return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
}

// The fixture adds nothing: PlayerTest gives the temporary root, Put and Has used below.
class WindowCapture : public testing::PlayerTest {};

TEST_F(WindowCapture, F12AndF11WriteIntoCapturesAndAChangedClassReloads) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run or xdotool";
  Put("game/page.cmml", {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
                         "  <class name=\"Box\" src=\"Box.belno\"/>", " </resourcelist>",
                         " <resourcelist name=\"gen\">",
                         "  <generator className=\"Box\" name=\"$b\"/>", " </resourcelist>",
                         "</resourcelist>"});
  // The box moves one pixel a step and wraps at 300, so the screenshot and the clip both hold a
  // drawn, moving square.
  Put("game/Box.belno", {"extends Char;", "function draw() { fillRect(x, 20, x + 8, 28, 255); }",
                         "x = 0;", "while (1) { x = (x + 1) % 300; update(); }"});
  // The script runs the player in the background with $B and $R taken from its environment, waits
  // up to 30 s for the "Belno System" window, focuses it, presses F12, then F11 twice a second
  // apart, and finally rewrites Box.belno with CRLF line ends; waitlog polls play.txt at most 80
  // times a quarter second, about 20 s.
  root.Put("play.sh",
           "\"$B\" --root \"$R\" \"$R/game/page.cmml\" >\"$R/play.txt\" 2>&1 &\n"
           "P=$!\n"
           "waitlog() { i=0; while [ $i -lt 80 ] && ! grep -q \"$1\" \"$R/play.txt\"; do sleep 0.25;"
           " i=$((i+1)); done; }\n"
           "i=0; while [ $i -lt 60 ] && ! xdotool search --name '^Belno System$' >/dev/null; do"
           " sleep 0.5; i=$((i+1)); done\n"
           "W=$(xdotool search --name '^Belno System$' | head -1); xdotool windowfocus --sync $W\n"
           "sleep 1.5\n"
           "xdotool key F12; waitlog 'screenshot saved'\n"
           "xdotool key F11; sleep 1; xdotool key F11; waitlog 'GIF saved'\n"
           "printf 'extends Char;\\r\\nprint(\"reloaded\");\\r\\nwhile (1) update();\\r\\n' >"
           " \"$R/game/Box.belno\"\n"
           "waitlog 'reloading'\n"
           "kill $P; wait $P\n");
  // The checks below read only play.txt and captures/, so a script that stalls still reports what
  // it reached before the bound.
  testing::RunOnXvfb(root.Posix("play.sh"), root.Posix(), "", 90);
  const std::string log = root.Get("play.txt");
  EXPECT_TRUE(Has(log, "screenshot saved: ")) << log;
  EXPECT_TRUE(Has(log, "GIF saved: ")) << log;
  EXPECT_TRUE(Has(log, "Box.belno changed")) << log;
  int pngs = 0, gifs = 0;
  std::string listing;
  namespace fs = std::filesystem;
  // With no captures directory both counts stay zero and the two final expectations fail, printing
  // the listing and the log.
  if (fs::is_directory(root.Posix("game/captures")))
    for (const auto& e : fs::directory_iterator(root.Posix("game/captures"))) {
      const std::string name = e.path().filename().string();
      listing += name + " " + std::to_string(e.file_size()) + "\n";
      // rfind at position 0 tests the prefix: each capture's name must start with "belno-".
      EXPECT_EQ(name.rfind("belno-", 0), 0u) << name;
      // An empty file is not counted, so a capture that was begun but never filled counts as
      // missing.
      if (e.path().extension() == ".png" && e.file_size() > 0) ++pngs;
      if (e.path().extension() == ".gif" && e.file_size() > 0) ++gifs;
    }
  EXPECT_EQ(pngs, 1) << listing << log;
  EXPECT_EQ(gifs, 1) << listing << log;
}

}  // namespace
}  // namespace belno
