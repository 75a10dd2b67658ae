/*
 * Draws the splash straight onto a borderless SDL window's own surface, with no renderer. Open
 * places and creates the hidden window and picks a label font. Show resets the bar and repaints
 * everything, while FillBar repaints only the bar strip. The destructor undoes the TTF setup only
 * when Open's TTF_Init succeeded.
 */
#include "ui/splash_sdl.h"

#include <algorithm>
#include <string>

#include "platform/fonts.h"
#include "platform/text.h"

namespace belno {
namespace {

constexpr const char* kLabel = "Now Loading.....";
constexpr int kLabelX = 8;
constexpr int kLabelY = 48;
constexpr int kLabelPixels = 24;

// The label's font at 24 pixels, or smaller when the installed face is too wide
// for the label to fit the window.
TTF_Font* OpenLabelFont() {
  const std::string file = platform::FindFontFile("sans-serif");
  if (file.empty()) return nullptr;
  // Tries 24 down to 12 pixels and keeps the first size whose label, starting at x 8, ends within
  // the 193-pixel width; a font that fails to open ends the search.
  for (int size = kLabelPixels; size >= kLabelPixels / 2; --size) {
    TTF_Font* font = TTF_OpenFont(file.c_str(), size);
    if (!font) return nullptr;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, kLabel, &w, &h) == 0 && kLabelX + w <= TSplash::kWidth) return font;
    TTF_CloseFont(font);
  }
  return nullptr;
}

// Colours are kept as 0x00BBGGRR, so the low byte is red: 0xD0E0A3 maps to red 0xA3, green 0xE0,
// blue 0xD0.
Uint32 MapColor(SDL_Surface* s, unsigned bgr) {
  return SDL_MapRGB(s->format, bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

std::unique_ptr<SdlSplashView> SdlSplashView::Open(SDL_Window* mainWindow, bool centreOnScreen) {
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (mainWindow && !centreOnScreen) {
    int mx, my, mw, mh;
    SDL_GetWindowPosition(mainWindow, &mx, &my);
    SDL_GetWindowSize(mainWindow, &mw, &mh);
    // A 640x480 main window at (100, 50) puts the splash at (100 + 223, 50 + 183).
    x = mx + (mw - TSplash::kWidth) / 2;
    y = my + (mh - TSplash::kHeight) / 2;
  }
  SDL_Window* window = SDL_CreateWindow("", x, y, TSplash::kWidth, TSplash::kHeight,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS |
                                            SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
  if (!window) return nullptr;
  // Without TTF or a font the splash still opens, only without its label.
  const bool ttfStarted = TTF_Init() == 0;
  TTF_Font* font = ttfStarted ? OpenLabelFont() : nullptr;
  return std::unique_ptr<SdlSplashView>(new SdlSplashView(window, font, ttfStarted));
}

SdlSplashView::SdlSplashView(SDL_Window* window, TTF_Font* font, bool ttfStarted)
    : window_(window), font_(font), ttfStarted_(ttfStarted) {}

SdlSplashView::~SdlSplashView() {
  if (font_) TTF_CloseFont(font_);
  if (ttfStarted_) TTF_Quit();
  SDL_DestroyWindow(window_);
}

void SdlSplashView::Show() {
  bar_ = 0;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  Repaint();
}

void SdlSplashView::Hide() {
  SDL_HideWindow(window_);
}

void SdlSplashView::Repaint() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  SDL_FillRect(surface, nullptr, MapColor(surface, 0xFFFFFF));
  if (font_) {
    SDL_Surface* text = TTF_RenderUTF8_Blended(font_, kLabel, SDL_Color{0, 0, 0, 255});
    if (text) {
      SDL_Rect at{kLabelX, kLabelY, text->w, text->h};
      SDL_BlitSurface(text, nullptr, surface, &at);
      SDL_FreeSurface(text);
    }
  }
  PaintBar(surface);
  SDL_UpdateWindowSurface(window_);
}

// The bar only grows, as paint on the window would.
void SdlSplashView::FillBar(int width) {
  // A width below the one already painted keeps the wider bar, since only the strip is repainted
  // and the earlier fill stays.
  bar_ = std::max(bar_, std::clamp(width, 0, TSplash::kWidth));
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  PaintBar(surface);
  SDL_UpdateWindowSurface(window_);
}

void SdlSplashView::PaintBar(SDL_Surface* surface) {
  if (bar_ <= 0) return;
  // The bottom 4 rows, y 110 to 113, from the left edge.
  SDL_Rect r{0, TSplash::kHeight - TSplash::kBarHeight, bar_, TSplash::kBarHeight};
  SDL_FillRect(surface, &r, MapColor(surface, TSplash::kBarColor));
}

void SdlSplashView::SetTitle(const std::string& sjisText) {
  SDL_SetWindowTitle(window_, platform::SjisToUtf8(sjisText).c_str());
}

}  // namespace belno
