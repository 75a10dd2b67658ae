// The main window on SDL: the game picture presented through a renderer texture, the
// menu bar (Dear ImGui) above it and the status bar below it; in full-screen mode a
// borderless desktop-sized window with the picture centred and no menu.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/screen_form.h"

namespace belno::ui {

// What the menu's items do; an unset action does nothing.
struct TMenuActions {
  std::function<void()> exit;                // "終了(&X)": closes the window
  std::function<void(bool on)> soundSwitch;  // "サウンド(&S)": the sound manager's switch
  std::function<void(TDrawMethod)> drawMethod;
  std::function<void(bool on)> statusBar;  // "ステータスバーを表示(&B)"
  std::function<void()> help;              // "ヘルプ(&H)" and F1
  std::function<void()> homePage;          // "Belnoホームページ(&T)"
  std::function<void()> about;             // "&About.."
};

struct TMenuChecks {
  bool sound = true;
  TDrawMethod method = TDrawMethod::A;
  bool statusBar = true;
};

class TScreenWindow : public TScreenView {
 public:
  static constexpr const char* kCaption = "Belno System";

  // Opens the window with a game area of w x h (windowed) or the whole desktop
  // (`fullScreen`); null with `error` set when the platform cannot.
  static std::unique_ptr<TScreenWindow> Open(int32_t w, int32_t h, bool fullScreen,
                                             std::string& error);
  ~TScreenWindow() override;

  SDL_Window* Window() const { return window_; }
  uint32_t WindowId() const { return SDL_GetWindowID(window_); }

  // Gives the event to the menu. True when the menu takes it (a mouse event over the
  // menu bar or an open menu, keys while a menu is open): the game must not see it.
  bool HandleEvent(const SDL_Event& ev);
  // Shows the last picture again with the menu (the menu needs frames while the game
  // draws none).
  void Redraw();

  // Where the game picture's top-left lies in the window.
  void GameOrigin(int32_t& x, int32_t& y) const;
  int32_t MenuBarHeight() const { return fullScreen_ ? 0 : menuBarHeight_; }
  // The game area (picture and status bar) the window has now.
  void GetClientSize(int32_t& w, int32_t& h) const;

  TMenuActions actions;
  TMenuChecks checks;

  // TScreenView
  void Present(const graphics::TSurface& picture, graphics::TRect client, TDrawMethod method,
               bool statusBar) override;
  void PresentFullScreen(const graphics::TSurface& picture, graphics::TRect client, int32_t offsetX,
                         int32_t offsetY, bool borders, int32_t borderColor) override;
  void SetClientSize(int32_t w, int32_t h) override;
  void SetPosition(int32_t x, int32_t y) override;
  void GetPosition(int32_t& x, int32_t& y) override;
  void ScreenSize(int32_t& w, int32_t& h) override;

 private:
  TScreenWindow() = default;
  bool Init(int32_t w, int32_t h, bool fullScreen, std::string& error);
  bool Upload(const graphics::TSurface& picture, graphics::TRect client, TDrawMethod method);
  void Compose();  // menu, picture, status bar, then present
  void DrawMenu();
  void DrawStatusBar();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;           // the game picture (streaming)
  int32_t pictureW_ = 0, pictureH_ = 0;      // its size
  int32_t textureW_ = 0, textureH_ = 0;      // the texture's allocated size
  SDL_Texture* fullScreenTarget_ = nullptr;  // full-screen: the screen as last painted
  bool fullScreen_ = false;
  bool statusBar_ = true;
  bool imgui_ = false;
  bool menuOpen_ = false;
  std::function<void()> pending_;  // the menu item chosen in this frame
  int32_t menuBarHeight_ = 20;
};

// Opens a web address or a file with the desktop's opener (xdg-open), without waiting.
void OpenWithDesktop(const std::string& target);

}  // namespace belno::ui
