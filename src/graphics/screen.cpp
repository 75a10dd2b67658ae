#include "graphics/screen.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <vector>

#include "graphics/image_loader.h"

namespace belno::graphics {

TScreen::TScreen() {
  surface_.SetSize(kDefaultWidth + kSlack, kDefaultHeight + kSlack);
}

void TScreen::SetClientSize(int32_t w, int32_t h) {
  plain_ = false;
  width_ = std::clamp(w, 1, kMaxImageSide);
  height_ = std::clamp(h, 1, kMaxImageSide);
  if (surface_.Width() >= width_ && surface_.Height() >= height_) return;
  TSurface grown(std::max(surface_.Width(), width_ + kSlack),
                 std::max(surface_.Height(), height_ + kSlack));
  grown.Draw(0, 0, surface_.ClientRect(), surface_, false);
  grown.Font = surface_.Font;
  surface_ = std::move(grown);
}

void TScreen::DrawAll(bool fillBackground, int32_t bgcolor) {
  if (fillBackground && !(plain_ && plainColor_ == bgcolor)) {
    surface_.FillRect(ClientRect(), bgcolor);
    plain_ = true;
    plainColor_ = bgcolor;
  }
  if (sprites_.Count() == 0) return;
  plain_ = false;
  sprites_.DrawSprites(surface_);
}

bool TScreen::SavePng(const std::string& posixPath, std::string& error) const {
  return WritePng(surface_, ClientRect(), posixPath, error);
}

bool WritePng(const TSurface& surface, TRect rect, const std::string& posixPath,
              std::string& error) {
  rect.Left = std::clamp(rect.Left, 0, surface.Width());
  rect.Right = std::clamp(rect.Right, rect.Left, surface.Width());
  rect.Top = std::clamp(rect.Top, 0, surface.Height());
  rect.Bottom = std::clamp(rect.Bottom, rect.Top, surface.Height());
  const int w = static_cast<int>(rect.Width()), h = static_cast<int>(rect.Height());
  if (w <= 0 || h <= 0) {
    error = "the picture is empty";
    return false;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = surface.Row(rect.Top + y) + rect.Left;
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = row[x] | 0xFF000000u;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    error = SDL_GetError();
    return false;
  }
  const bool ok = IMG_SavePNG(s, posixPath.c_str()) == 0;
  if (!ok) error = SDL_GetError();
  SDL_FreeSurface(s);
  return ok;
}

TScreen& MainScreen() {
  static TScreen screen;
  return screen;
}

TSpriteState& SpriteState() {
  static TSpriteState state;
  return state;
}

}  // namespace belno::graphics
