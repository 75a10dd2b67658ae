// The input and selection boxes on a real (virtual) X display: Japanese text typed into
// the input box reaches the script, Escape in the selection box is its cancel button,
// and the boxes' windows show their Japanese texts. Skipped where xvfb-run is missing;
// every run is bounded by a timeout.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "pages/player_fixture.h"
#include "platform/text.h"

namespace belno {
namespace {

using testing::PlayerTest;

bool HaveXvfb() {
  return std::system(
             "command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 "
             "&& command -v import >/dev/null 2>&1") == 0;
}

// Rows of the screenshot between y0 and y1 (inside x0..x1) with dark text pixels.
int DarkRows(const std::string& png, int x0, int y0, int x1, int y1) {
  SDL_Surface* loaded = IMG_Load(png.c_str());
  if (!loaded) return -1;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  int rows = 0;
  for (int y = y0; y < y1 && y < s->h; ++y) {
    for (int x = x0; x < x1 && x < s->w; ++x) {
      const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
      if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) {
        ++rows;
        break;
      }
    }
  }
  SDL_FreeSurface(s);
  return rows;
}

// The colour 0xRRGGBB of one pixel of the screenshot.
uint32_t Pixel(const std::string& png, int x, int y) {
  SDL_Surface* loaded = IMG_Load(png.c_str());
  if (!loaded) return 0xFFFFFFFFu;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF;
  SDL_FreeSurface(s);
  return p;
}

class DialogWindow : public PlayerTest {
 protected:
  std::string OnDisplay(const std::string& script, int seconds = 60) {
    root.Put("display.sh", script);
    const std::string cmd = "timeout " + std::to_string(seconds) +
                            " env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy"
                            " ASAN_OPTIONS=detect_leaks=0 B=" +
                            std::string(BELNO_BINARY) + " R=" + root.Posix() +
                            " xvfb-run -a -s '-screen 0 1024x768x24' sh " +
                            root.Posix("display.sh") + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
};

TEST_F(DialogWindow, TypedJapaneseTextReturnsToTheScriptAndEscapeCancels) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  // Class sources are Shift-JIS.
  std::vector<std::string> asker = {
      "extends Sprite;",
      "b = new InputBox();",
      "b.open(\"名前\", \"名前を入力してください\", \"\");",
      "while (b.getStatus() == 0) update();",
      "print(\"status=\" + b.getStatus() + \" text=\" + b.getText() + \" len=\" + "
      "b.getText().length());",
      "s = new SelectBox();",
      "s.open(\"続けますか\", \"確認\", \"はい(&Y)\", \"いいえ(&N)\", \"三番\", null);",
      "while (s.getStatus() == 0) update();",
      "print(\"select=\" + s.getStatus());",
      "while (1) update();",
  };
  for (std::string& line : asker) line = platform::Utf8ToSjis(line);
  Put("Usr/Asker.belno", asker);
  Put("Usr/page.cmml", {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
                        "  <class name=\"Asker\" src=\"Asker.belno\"/>", " </resourcelist>",
                        " <resourcelist name=\"gen\">",
                        "  <generator className=\"Asker\" name=\"$a\"/>", " </resourcelist>",
                        "</resourcelist>"});
  // The boxes take the keyboard when they open; the script waits until each has shown.
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" --console \"$R/Usr/page.cmml\" > \"$R/out.txt\" 2>&1 & P=$!\n"
      "sleep 4; import -window root \"$R/a.png\"\n"
      "xdotool type --delay 60 'ab日本'; sleep 0.5; import -window root \"$R/b.png\"\n"
      "xdotool key Return\n"
      "i=0; while ! grep -q status= \"$R/out.txt\" && [ $i -lt 40 ]; do sleep 0.25; "
      "i=$((i+1)); done\n"
      "sleep 1.5; import -window root \"$R/c.png\"; xdotool key Escape\n"
      "i=0; while ! grep -q select= \"$R/out.txt\" && [ $i -lt 40 ]; do sleep 0.25; "
      "i=$((i+1)); done\n"
      "kill $P; wait $P\n");
  const std::string printed = root.Get("out.txt");
  // Four characters: the script got the text as Shift-JIS (two bytes a kanji).
  EXPECT_NE(printed.find("status=1 text=ab日本 len=6"), std::string::npos) << printed << out;
  EXPECT_NE(printed.find("select=2"), std::string::npos) << printed << out;
  // The boxes sit centred on the screen: text rows in their upper halves.
  EXPECT_GT(DarkRows(root.Posix("b.png"), 370, 335, 650, 380), 8) << out;
  EXPECT_GT(DarkRows(root.Posix("c.png"), 350, 335, 670, 360), 8) << out;
}

// "&About.." of the help menu opens the about window with its Japanese labels, the
// numbers and the banner.
TEST_F(DialogWindow, AboutFromTheHelpMenu) {
  if (!HaveXvfb()) GTEST_SKIP() << "no xvfb-run, xdotool or import";
  Put("Usr/page.cmml", {"<resourcelist name=\"usr\">", "</resourcelist>"});
  const std::string out = OnDisplay(
      "\"$B\" --root \"$R\" \"$R/Usr/page.cmml\" & P=$!\n"
      "sleep 4; xdotool mousemove 515 111 click 1; sleep 0.5\n"
      "xdotool mousemove 520 170 click 1; sleep 1.5\n"
      "import -window root \"$R/about.png\"\n"
      "xdotool key Return; sleep 1; import -window root \"$R/closed.png\"\n"
      "kill $P; wait $P\n");
  // The labels' column (x 306..420) of the centred 427 x 305 window has text rows; after
  // Enter ("OK") the window is gone.
  EXPECT_GT(DarkRows(root.Posix("about.png"), 300, 235, 420, 360), 60) << out;
  EXPECT_EQ(Pixel(root.Posix("about.png"), 302, 470), 0xF0F0F0u) << out;
  EXPECT_EQ(Pixel(root.Posix("closed.png"), 302, 470), 0x000000u) << out;
}

}  // namespace
}  // namespace belno
