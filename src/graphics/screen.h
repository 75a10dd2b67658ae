// The game picture: the off-screen drawing surface the frame's sprites are drawn on,
// the screen's sprite list, and the module state of the sprite natives.
//
// Presenting the picture is the screen window's business. It reads Picture() (rows of
// Picture().Width() raw 0x00RRGGBB pixels) and shows the part ClientRect() names,
// game coordinates one to one. The surface may be larger than the client rectangle: it
// only ever grows, with slack.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/sprites.h"
#include "graphics/surface.h"

namespace belno::graphics {

class TScreen {
 public:
  // The default picture: a client area of 560 x 400 less the 19-pixel status bar.
  static constexpr int32_t kDefaultWidth = 560;
  static constexpr int32_t kDefaultHeight = 381;
  static constexpr int32_t kSlack = 50;  // growth margin of the off-screen surface

  TScreen();

  // The surface sprites are drawn on, and the picture the window presents. Whoever
  // takes the surface to draw on may change the picture.
  TSurface& DrawingSurface() {
    plain_ = false;
    return surface_;
  }
  const TSurface& Picture() const { return surface_; }
  // The game's part of the picture: (0, 0, width, height).
  TRect ClientRect() const { return Rect(0, 0, width_, height_); }
  int32_t ClientWidth() const { return width_; }
  int32_t ClientHeight() const { return height_; }
  // A new size of the game area; the surface grows (with slack) when it is too small.
  // Sizes are clamped to 1 .. kMaxImageSide.
  void SetClientSize(int32_t w, int32_t h);

  TSpriteList& Sprites() { return sprites_; }

  // One frame: fills the client rectangle with `bgcolor` (0x00BBGGRR) when
  // `fillBackground`, then draws the sprite list. A picture that is still nothing but
  // that colour (the last frame drew no sprite on it) is not filled again.
  void DrawAll(bool fillBackground, int32_t bgcolor);

  // Writes the client rectangle as a PNG file (a POSIX path), whole or not at all;
  // false with `error` ("PATH: REASON") when it cannot.
  bool SavePng(const std::string& posixPath, std::string& error) const;

 private:
  TSurface surface_;
  int32_t width_ = kDefaultWidth;
  int32_t height_ = kDefaultHeight;
  TSpriteList sprites_;
  bool plain_ = false;       // the client rectangle holds only plainColor_
  int32_t plainColor_ = 0;
};

TScreen& MainScreen();

// The state the sprite natives share.
struct TSpriteState {
  bool AcceptSprites = false;  // the sprite-making natives act only while set
  int32_t AdjustX = 0, AdjustY = 0;  // subtracted from positions given to the natives
  std::string DefaultFaceName;       // copied into each new text sprite
  int32_t DefaultFontStyle = 0;
  // Surfaces of the map and chip natives; nothing assigns them, so both stay empty.
  const TSurface* MapSurface = nullptr;
  TSurface* ChipSurface = nullptr;
};
TSpriteState& SpriteState();

// Writes `rect` of `surface` as a PNG file.
bool WritePng(const TSurface& surface, TRect rect, const std::string& posixPath,
              std::string& error);

}  // namespace belno::graphics
