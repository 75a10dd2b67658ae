// The splash window on a display: a borderless, always-on-top SDL window.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

#include "ui/splash.h"

namespace belno {

class SdlSplashView : public SplashView {
 public:
  // Opens the window, hidden until Show(), centred over `mainWindow`, or on the
  // screen when `centreOnScreen` (full-screen mode). Returns null when SDL cannot
  // make the window; the splash then works without one.
  static std::unique_ptr<SdlSplashView> Open(SDL_Window* mainWindow, bool centreOnScreen);
  ~SdlSplashView() override;

  void Show() override;
  void Hide() override;
  void FillBar(int width) override;
  void SetTitle(const std::string& sjisText) override;

  // Draws the whole window again (after an expose event).
  void Repaint();
  SDL_Window* Window() const { return window_; }
  int BarWidth() const { return bar_; }

 private:
  SdlSplashView(SDL_Window* window, TTF_Font* font, bool ttfStarted);
  void PaintBar(SDL_Surface* surface);

  SDL_Window* window_;
  TTF_Font* font_;  // null when no font was found: the label is left out
  bool ttfStarted_;
  int bar_ = 0;
};

}  // namespace belno
