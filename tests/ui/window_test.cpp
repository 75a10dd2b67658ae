// The screen window on a real (virtual) X display: the menu bar, the picture and the
// status bar where they belong, F3 stopping and restarting the game, a click reaching
// the mouse rules in game coordinates, "終了(&X)" closing the player, and full-screen
// centring. Skipped where xvfb-run is missing; every run is bounded by a timeout.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "pages/player_fixture.h"
#include "support/xvfb_run.h"

namespace belno {
namespace {

using testing::HaveXvfb;
using testing::PlayerTest;

// The window's place on a display without a window manager, and its menu bar's height.
constexpr int kLeft = 272, kTop = 101, kMenu = 20;

struct Image {
  SDL_Surface* s = nullptr;
  explicit Image(const std::string& path) {
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
      s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
      SDL_FreeSurface(loaded);
    }
  }
  ~Image() {
    if (s) SDL_FreeSurface(s);
  }
  bool Ok() const { return s != nullptr; }
  // 0xRRGGBB
  uint32_t At(int x, int y) const {
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0xFFFFFFFFu;
    return static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF;
  }
  // The first x in row y from x0 whose pixel is `rgb`; -1 when none.
  int Find(int y, int x0, int x1, uint32_t rgb) const {
    for (int x = x0; x < x1; ++x)
      if (At(x, y) == rgb) return x;
    return -1;
  }
};

class Window : public PlayerTest {
 protected:
  // Runs `script` (sh) under a 1024 x 768 virtual display, the player's binary as $B and
  // the program directory as $R; its output (stdout and stderr) is returned.
  std::string OnDisplay(const std::string& script, int seconds = 60,
                        const std::string& env = std::string()) {
    // waitfor X Y RRGGBB: screenshots until that pixel of the screen has that colour.
    root.Put(
        "display.sh",
        "waitfor() { i=0; while [ $i -lt 60 ]; do import -window root \"$R/w.png\";"
        " [ \"$(convert \"$R/w.png\" -format \"%[hex:p{$1,$2}]\" info:)\" = \"$3\" ] && return 0;"
        " sleep 0.5; i=$((i+1)); done; echo TIMEOUT; return 1; }\n"
        // shot FILE X Y RRGGBB: a screenshot in which that pixel has that colour (a frame
        // caught while the window was being exposed again is taken once more).
        "shot() { i=0; while [ $i -lt 20 ]; do import -window root \"$R/$1\";"
        " [ \"$(convert \"$R/$1\" -format \"%[hex:p{$2,$3}]\" info:)\" = \"$4\" ] && return 0;"
        " sleep 0.1; i=$((i+1)); done; }\n" +
            script);
    return testing::RunOnXvfb(root.Posix("display.sh"), root.Posix(), env, seconds);
  }
};

// A red 40 x 40 box that moves one pixel a step (wrapping) and a white 6 x 6 corner.
const std::vector<std::string> kMover = {
    "extends Sprite;",
    "constructor Mover() {",
    "  x = 10;",
    "}",
    "while (1) {",
    "  fillRect(0, 0, 6, 6, 16777215);",
    "  fillRect(x, 20, x + 40, 60, 255);",
    "  x = x + 1;",
    "  if (x > 400) x = 10;",
    "  update();",
    "}",
};

std::vector<std::string> MoverPage(const std::string& globals) {
  return {"<resourcelist name=\"usr\">",
          " <resourcelist name=\"classes\">",
          "  <class name=\"Mover\" src=\"Mover.belno\"/>",
          " </resourcelist>",
          " <resourcelist name=\"global\">",
          globals,
          " </resourcelist>",
          " <resourcelist name=\"gen\">",
          "  <generator className=\"Mover\" name=\"$m\"/>",
          " </resourcelist>",
          "</resourcelist>"};
}

TEST_F(Window, MenuPictureStatusBarF3AClickAndExitFromTheMenu) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  Put("Usr/Mover.belno", kMover);
  Put("Usr/page.cmml", MoverPage("  <globalvalue name=\"$bgcolor\" value=\"0\"/>"));
  const int gx = kLeft, gy = kTop + kMenu;  // the picture's top-left on the screen
  // Screenshots of the picture are taken with its white corner showing.
  const std::string corner =
      " " + std::to_string(gx + 2) + " " + std::to_string(gy + 2) + " FFFFFF\n";
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" --record \"$R/rec.txt\" \"$R/Usr/page.cmml\" & P=$!\n"
      // Start-up paints the picture white; the page's own frames have a black background.
      "waitfor " +
      std::to_string(gx + 2) + " " + std::to_string(gy + 2) + " FFFFFF && waitfor " +
      std::to_string(gx + 8) + " " + std::to_string(gy + 8) +
      " 000000\n"
      // Without a window manager nothing gives the window the keyboard.
      "W=$(xdotool search --name '^Belno System$' | head -1); xdotool windowfocus --sync $W\n"
      "shot a.png" + corner +
      "xdotool mousemove " +
      std::to_string(gx + 300) + " " + std::to_string(gy + 200) +
      " click 1\n"
      "xdotool key F3; sleep 0.5; shot b.png" + corner +
      "sleep 0.8; shot c.png" + corner +
      "xdotool key F3; sleep 0.8; shot d.png" + corner +
      // Resizing while the page runs snaps back to the game's size.
      "xdotool windowsize $W 700 500; sleep 0.8; xdotool getwindowgeometry $W\n"
      // The file menu, then its first item.
      "xdotool mousemove " +
      std::to_string(kLeft + 25) + " " + std::to_string(kTop + 10) +
      " click 1; sleep 0.5\n"
      "import -window root \"$R/menu.png\"\n"
      "xdotool mousemove " +
      std::to_string(kLeft + 30) + " " + std::to_string(kTop + kMenu + 12) +
      " click 1\n"
      "i=0; while kill -0 $P 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
      "if kill -0 $P 2>/dev/null; then echo STILL-RUNNING; kill $P; fi\n"
      "wait $P; echo exit=$?\n");
  EXPECT_EQ(out.find("TIMEOUT"), std::string::npos) << out;
  EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
  EXPECT_EQ(out.find("STILL-RUNNING"), std::string::npos) << out;
  EXPECT_NE(out.find("Geometry: 560x" + std::to_string(kMenu + 381 + 19)), std::string::npos)
      << out;

  Image a(root.Posix("a.png"));
  ASSERT_TRUE(a.Ok()) << out;
  // The menu bar above the picture, the picture (black, the white corner, the red box),
  // the status bar below it.
  EXPECT_NE(a.At(kLeft + 400, kTop + 5), 0u);
  EXPECT_EQ(a.At(gx + 2, gy + 2), 0xFFFFFFu);
  EXPECT_EQ(a.At(gx + 8, gy + 8), 0x000000u);
  EXPECT_NE(a.Find(gy + 40, gx, gx + 460, 0xFF0000), -1);
  EXPECT_EQ(a.At(gx + 300, gy + 381 + 10), 0xF0F0F0u);
  EXPECT_EQ(a.At(gx + 300, gy + 381 + 19 + 5), 0x000000u);  // below the window

  // F3 stops the game and F3 again lets it go on.
  Image b(root.Posix("b.png")), c(root.Posix("c.png")), d(root.Posix("d.png"));
  const int xb = b.Find(gy + 40, gx, gx + 460, 0xFF0000);
  const int xc = c.Find(gy + 40, gx, gx + 460, 0xFF0000);
  const int xd = d.Find(gy + 40, gx, gx + 460, 0xFF0000);
  EXPECT_NE(xb, -1);
  EXPECT_EQ(xb, xc);
  EXPECT_NE(xc, xd);

  // The open menu covers part of the picture below the bar.
  Image menu(root.Posix("menu.png"));
  EXPECT_NE(menu.At(kLeft + 30, kTop + kMenu + 12), 0x000000u);

  // The click reached the mouse rules in game coordinates, and was recorded.
  const std::string rec = root.Get("rec.txt");
  EXPECT_NE(rec.find(" press 300 200 left\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find(" release 300 200 left\n"), std::string::npos) << rec;
}

TEST_F(Window, HidingTheStatusBarFromTheMenuKeepsThePictureHeight) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  Put("Usr/Mover.belno", kMover);
  Put("Usr/page.cmml", MoverPage("  <globalvalue name=\"$bgcolor\" value=\"0\"/>"));
  const int gx = kLeft, gy = kTop + kMenu;
  // "オプション(&O)" is the second menu; "ステータスバーを表示(&B)" its third item.
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" \"$R/Usr/page.cmml\" & P=$!\n"
      "waitfor " +
      std::to_string(gx + 2) + " " + std::to_string(gy + 2) + " FFFFFF && waitfor " +
      std::to_string(gx + 8) + " " + std::to_string(gy + 8) +
      " 000000\n"
      "W=$(xdotool search --name '^Belno System$' | head -1)\n"
      "xdotool mousemove " +
      std::to_string(kLeft + 148) + " " + std::to_string(kTop + 10) +
      " click 1; sleep 0.5\n"
      "xdotool mousemove " +
      std::to_string(kLeft + 150) + " " + std::to_string(kTop + 72) +
      " click 1; sleep 0.8\n"
      "xdotool getwindowgeometry $W\n"
      "import -window root \"$R/nobar.png\"\n"
      "kill $P; wait $P; echo done\n");
  EXPECT_EQ(out.find("TIMEOUT"), std::string::npos) << out;
  EXPECT_NE(out.find("Geometry: 560x" + std::to_string(kMenu + 381)), std::string::npos) << out;
  Image s(root.Posix("nobar.png"));
  ASSERT_TRUE(s.Ok()) << out;
  EXPECT_EQ(s.At(gx + 2, gy + 2), 0xFFFFFFu);
  EXPECT_NE(s.At(gx + 300, gy + 381 + 5), 0xF0F0F0u);  // no status bar below the picture
}

TEST_F(Window, FullScreenCentresThePictureOnTheBackground) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  Put("Usr/Mover.belno", kMover);
  Put("Usr/fs.cmml", MoverPage("  <globalvalue name=\"$screenWidth\" value=\"640\"/>\r\n"
                               "  <globalvalue name=\"$screenHeight\" value=\"480\"/>\r\n"
                               "  <globalvalue name=\"$bgcolor\" value=\"65280\"/>"));
  Put("Usr/default.belnoprj",
      {"<resourcelist name=\"project\">", " <resourcelist name=\"pages\">",
       "  <page name=\"$page_fs\" src=\"fs.cmml\"/>", " </resourcelist>",
       " <resourcelist name=\"params\">", "  <param name=\"mainPage\" value=\"$page_fs\"/>",
       " </resourcelist>", "</resourcelist>"});
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" FULLSCREEN & P=$!\n"
      "waitfor 192 144 FFFFFF && waitfor 191 144 00FF00\n"
      "import -window root \"$R/fs.png\"\n"
      "kill $P; wait $P; echo done\n");
  Image s(root.Posix("fs.png"));
  ASSERT_TRUE(s.Ok()) << out;
  EXPECT_EQ(out.find("TIMEOUT"), std::string::npos) << out;
  // 1024 x 768 screen, 640 x 480 picture: its top-left at (192, 144).
  EXPECT_EQ(s.At(192, 144), 0xFFFFFFu) << out;
  EXPECT_EQ(s.At(197, 149), 0xFFFFFFu);
  EXPECT_EQ(s.At(191, 144), 0x00FF00u);  // the border in "$bgcolor"
  EXPECT_EQ(s.At(192, 143), 0x00FF00u);
  EXPECT_EQ(s.At(198, 150), 0x00FF00u);  // the picture's own background
  EXPECT_EQ(s.At(1000, 700), 0x00FF00u);
  EXPECT_NE(s.Find(144 + 40, 192, 192 + 640, 0xFF0000), -1);
}

// Seen: xdotool's click (press and release a few microseconds apart, inside one step)
// never reached the game, and the bundled title ignored it; without a sound device
// ALSA's complaints filled stderr and --wav-out wrote an empty WAV.
TEST_F(Window, AClickShorterThanAStepStartsTheBundledGameWithoutASoundDevice) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  std::filesystem::copy(std::string(BELNO_SOURCE_DIR) + "/Usr", root.Posix("Usr"),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
  const int gx = kLeft, gy = kTop + kMenu;
  const std::string out = OnDisplay(
      // --console: what the game prints goes to stderr.
      "\"$B\" --root \"$R\" --console --record \"$R/rec.txt\" --wav-out \"$R/out.wav\""
      " 2> \"$R/err.txt\" & P=$!\n"
      "i=0; while ! grep -q 'high scores' \"$R/err.txt\" && [ $i -lt 120 ]; do sleep 0.25;"
      " i=$((i+1)); done\n"
      // The title reads the button from its 21st step on.
      // Without a window manager nothing gives the window the keyboard; the game reads no
      // keys (nor buttons) of a window that is not active.
      "W=$(xdotool search --name '^Belno System$' | head -1); xdotool windowfocus --sync $W\n"
      "sleep 1.5; xdotool mousemove " +
          std::to_string(gx + 300) + " " + std::to_string(gy + 200) +
          " click 1\n"
          "i=0; while ! grep -q 'stage 1 starts' \"$R/err.txt\" && [ $i -lt 40 ]; do sleep 0.25;"
          " i=$((i+1)); done\n"
          "grep -q 'stage 1 starts' \"$R/err.txt\" && echo STARTED\n"
          "kill $P; wait $P; echo exit=$?\n",
      90,
      // A sound device that is not there, on any machine.
      "SDL_AUDIODRIVER=alsa AUDIODEV=belno-no-such-device");
  const std::string err = root.Get("err.txt");
  EXPECT_NE(out.find("STARTED"), std::string::npos) << out << err;
  // The sound library's lines went to the console; one line of ours says why it is quiet.
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_EQ(Count(err, "belno: no sound device opened ("), 1u) << err;
  EXPECT_EQ(Count(err, "sound is off"), 1u) << err;
  // The recording holds the time played (seconds of it) and the title's music.
  const std::string wav = root.Get("out.wav");
  ASSERT_GT(wav.size(), 44u + 44100u) << err;
  size_t loud = 0;
  for (size_t i = 44; i < wav.size(); ++i) loud += static_cast<unsigned char>(wav[i]) != 128;
  EXPECT_GT(loud, 1000u);
  // The click is recorded with its press and release at one step.
  const std::string rec = root.Get("rec.txt");
  const size_t press = rec.find(" press 300 200 left\n");
  const size_t release = rec.find(" release 300 200 left\n");
  ASSERT_NE(press, std::string::npos) << rec;
  ASSERT_NE(release, std::string::npos) << rec;
  const auto stepOf = [&](size_t at) {
    const size_t begin = rec.rfind('\n', at) + 1;
    return rec.substr(begin, at - begin);
  };
  EXPECT_EQ(stepOf(press), stepOf(release)) << rec;
}

}  // namespace
}  // namespace belno
