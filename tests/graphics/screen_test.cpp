/*
 * Checks TScreen's frame drawing. Each DrawAll with true first fills the picture with the given
 * colour and then draws the sprites, so removed sprites and pixels drawn from outside vanish;
 * false leaves the last picture as it was. Resizing the game area grows the picture, keeps its
 * pixels and clamps odd sizes.
 */
#include "graphics/screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace belno::graphics {
namespace {

TEST(Screen, EveryFrameStartsFromTheBackgroundColour) {
  TScreen screen;
  EXPECT_EQ(screen.ClientRect(), Rect(0, 0, 560, 381));
  EXPECT_GE(screen.Picture().Width(), 560);
  screen.DrawAll(true, 0x0000FF);
  // The colour is passed as 0x00BBGGRR, so 0x0000FF reads back as red 0xFF0000.
  EXPECT_EQ(screen.Picture().Pixel(0, 0), 0xFF0000u);
  auto r = std::make_unique<TRectSprite>();
  r->X = 0, r->Y = 0, r->X2 = 2, r->Y2 = 2, r->Color = 0x00FF00;
  screen.Sprites().Add(std::move(r));
  screen.DrawAll(true, 0x0000FF);
  EXPECT_EQ(screen.Picture().Pixel(1, 1), 0x00FF00u);
  screen.Sprites().FreeSprites();
  screen.DrawAll(true, 0x0000FF);  // the rectangle is gone
  EXPECT_EQ(screen.Picture().Pixel(1, 1), 0xFF0000u);
  screen.DrawingSurface().SetPixel(3, 3, 0x123456);  // drawn on from outside
  screen.DrawAll(true, 0x0000FF);
  EXPECT_EQ(screen.Picture().Pixel(3, 3), 0xFF0000u);
  screen.DrawAll(true, 0xFFFFFF);  // another colour
  EXPECT_EQ(screen.Picture().Pixel(559, 380), 0xFFFFFFu);
  screen.DrawAll(false, 0);  // start-up and no page: no fill
  EXPECT_EQ(screen.Picture().Pixel(0, 0), 0xFFFFFFu);
}

TEST(Screen, GrowsForALargerGameAreaAndKeepsThePicture) {
  TScreen screen;
  screen.DrawAll(true, 0x0000FF);
  screen.SetClientSize(800, 600);
  EXPECT_EQ(screen.ClientRect(), Rect(0, 0, 800, 600));
  EXPECT_GE(screen.Picture().Width(), 800);
  EXPECT_GE(screen.Picture().Height(), 600);
  EXPECT_EQ(screen.Picture().Pixel(10, 10), 0xFF0000u);
  screen.DrawAll(true, 0x0000FF);
  EXPECT_EQ(screen.Picture().Pixel(799, 599), 0xFF0000u);
  // A negative width becomes 1, and a huge height is held to at most 8192.
  screen.SetClientSize(-5, 100000);  // clamped
  EXPECT_EQ(screen.ClientWidth(), 1);
  EXPECT_LE(screen.ClientHeight(), 8192);
}

}  // namespace
}  // namespace belno::graphics
