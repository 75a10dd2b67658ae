// --gif: the clip read back with giflib shows the game as it ran, in real time.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pages/player_fixture.h"

namespace belno {
namespace {

struct Decoded {
  std::vector<std::vector<uint32_t>> canvases;  // the picture after each frame
  std::vector<int> delays;                      // centiseconds
  std::vector<int> widths;                      // of each frame's rectangle
  int width = 0, height = 0;
};

Decoded Decode(const std::string& path) {
  Decoded d;
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (!gif) return d;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &code);
    return d;
  }
  d.width = gif->SWidth;
  d.height = gif->SHeight;
  std::vector<uint32_t> canvas(size_t(d.width) * d.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    d.delays.push_back(gcb.DelayTime);
    d.widths.push_back(img.ImageDesc.Width);
    for (int y = 0; y < img.ImageDesc.Height; ++y)
      for (int x = 0; x < img.ImageDesc.Width; ++x) {
        const GifColorType c = map->Colors[img.RasterBits[y * img.ImageDesc.Width + x]];
        canvas[size_t(img.ImageDesc.Top + y) * d.width + img.ImageDesc.Left + x] =
            (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
      }
    d.canvases.push_back(canvas);
  }
  DGifCloseFile(gif, &code);
  return d;
}

// The leftmost column of the red square in row 22, or -1.
int SquareAt(const Decoded& d, size_t frame) {
  for (int x = 0; x < d.width; ++x)
    if (d.canvases[frame][size_t(22) * d.width + x] == 0xFF0000) return x;
  return -1;
}

class GifCapture : public testing::PlayerTest {
 protected:
  void WriteMover() {
    Put("game/page.cmml",
        {"<resourcelist name=\"usr\">", " <resourcelist name=\"classes\">",
         "  <class name=\"Mover\" src=\"Mover.belno\"/>", " </resourcelist>",
         " <resourcelist name=\"gen\">", "  <generator className=\"Mover\" name=\"$m\"/>",
         " </resourcelist>", "</resourcelist>"});
    // A 4 x 4 red square one pixel further right every step.
    Put("game/Mover.belno", {"extends Char;", "function draw() { fillRect(x, 20, x + 4, 24, 255); }",
                             "x = 10;", "while (1) { update(); x += 1; }"});
  }
};

TEST_F(GifCapture, TheClipShowsTheSpriteWhereItWasAndKeepsRealTime) {
  WriteMover();
  const int steps = 60;
  Run r = Play("--frames " + std::to_string(steps) + " --gif " + root.Posix("clip.gif") + " " +
               root.Posix("game/page.cmml"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded d = Decode(root.Posix("clip.gif"));
  ASSERT_EQ(d.width, 560);
  ASSERT_EQ(d.height, 381);
  // Every second 17 ms step: 29.4 frames a second.
  ASSERT_GE(d.canvases.size(), size_t(steps / 2 - 1));
  ASSERT_LE(d.canvases.size(), size_t(steps / 2));
  const int first = SquareAt(d, 0);
  ASSERT_GE(first, 10);
  int total = 0;
  for (size_t i = 0; i < d.canvases.size(); ++i) {
    EXPECT_EQ(SquareAt(d, i), first + 2 * int(i)) << "frame " << i;
    // Two steps of the square: only the columns it left and entered changed.
    if (i > 0) {
      EXPECT_LE(d.widths[i], 6) << "frame " << i;
    }
    EXPECT_GE(d.delays[i], 3);
    EXPECT_LE(d.delays[i], 4);
    total += d.delays[i];
  }
  // The clip lasts as long as the frames it shows: 17 ms each, within a centisecond.
  const double shownMs = 17.0 * (steps - (first - 10));
  EXPECT_NEAR(total * 10.0, shownMs, 10.0) << "first x " << first;
}

TEST_F(GifCapture, AFileThatCannotBeWrittenIsAFailure) {
  WriteMover();
  Run r = Play("--frames 4 --gif " + root.Posix("missing/dir/clip.gif") + " " +
               root.Posix("game/page.cmml"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "cannot write the GIF")) << r.err;
}

}  // namespace
}  // namespace belno
