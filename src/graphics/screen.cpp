/*
 * Holds the game picture, an off-screen surface that only grows, plus the client size and sprite
 * list, and draws each frame as an optional fill followed by the sprites. WritePng copies a
 * clamped rectangle of a surface into an opaque pixel buffer and has SDL_image encode it into a
 * string through a memory-backed SDL_RWops. Only after encoding succeeds does it write the file
 * atomically.
 */
#include "graphics/screen.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/image_loader.h"
#include "platform/atomic_file.h"

namespace belno::graphics {

// Starts at the default client size plus slack, 610 x 431, so small resizes need no new surface.
TScreen::TScreen() {
  surface_.SetSize(kDefaultWidth + kSlack, kDefaultHeight + kSlack);
}

void TScreen::SetClientSize(int32_t w, int32_t h) {
  // A new size may expose area the last fill never covered, so the plain-colour shortcut of
  // DrawAll must not apply.
  plain_ = false;
  width_ = std::clamp(w, 1, kMaxImageSide);
  height_ = std::clamp(h, 1, kMaxImageSide);
  if (surface_.Width() >= width_ && surface_.Height() >= height_) return;
  // Each side grows to at least the new size plus slack: from 610 x 431, SetClientSize(600, 500)
  // makes 650 x 550.
  TSurface grown(std::max(surface_.Width(), width_ + kSlack),
                 std::max(surface_.Height(), height_ + kSlack));
  // The old picture and the font are carried over, so growing neither blanks the screen nor resets
  // text settings.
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
  // Clamping keeps Right at or above Left and both inside the surface: (-10, 0, 20, 5) becomes (0,
  // 0, 20, 5), and a rectangle wholly off the surface ends up with zero width or height.
  rect.Left = std::clamp(rect.Left, 0, surface.Width());
  rect.Right = std::clamp(rect.Right, rect.Left, surface.Width());
  rect.Top = std::clamp(rect.Top, 0, surface.Height());
  rect.Bottom = std::clamp(rect.Bottom, rect.Top, surface.Height());
  const int w = static_cast<int>(rect.Width()), h = static_cast<int>(rect.Height());
  if (w <= 0 || h <= 0) {
    error = posixPath + ": the picture is empty";
    return false;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = surface.Row(rect.Top + y) + rect.Left;
    // The surface holds 0x00RRGGBB; setting the top byte makes every pixel opaque in ARGB8888.
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = row[x] | 0xFF000000u;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    error = posixPath + ": " + SDL_GetError();
    return false;
  }
  // Encoded in memory, then written whole or not at all.
  std::string png;
  SDL_RWops* out = SDL_AllocRW();
  bool ok = out != nullptr;
  if (ok) {
    out->type = SDL_RWOPS_UNKNOWN;
    out->hidden.unknown.data1 = &png;
    out->size = [](SDL_RWops* rw) -> Sint64 {
      return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
    };
    out->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
      // Only asking where the end is: the bytes are appended.
      if (offset != 0 || whence == RW_SEEK_SET) return SDL_SetError("cannot seek in a PNG being written");
      return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
    };
    out->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    out->write = [](SDL_RWops* rw, const void* bytes, size_t size, size_t count) -> size_t {
      static_cast<std::string*>(rw->hidden.unknown.data1)
          ->append(static_cast<const char*>(bytes), size * count);
      return count;
    };
    out->close = [](SDL_RWops* rw) -> int {
      SDL_FreeRW(rw);
      return 0;
    };
    ok = IMG_SavePNG_RW(s, out, 1) == 0;
    if (!ok) error = posixPath + ": " + SDL_GetError();
  } else {
    error = posixPath + ": " + SDL_GetError();
  }
  SDL_FreeSurface(s);
  return ok && platform::WriteFileAtomically(posixPath, png, error);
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
