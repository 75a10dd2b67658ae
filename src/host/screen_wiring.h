// Plugging the screen window into the player: the form's DrawAll as the frame loop's
// drawing, start-up's PrepareScreen and layout, page loading's busy mark and sizes, the
// menu's actions, the window's keys (F1, F3, Ctrl+F10), moves, resizes and mouse.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/screen_window.h"

namespace belno {

// What other subsystems plug into the window; an unset hook does nothing.
struct TScreenHooks {
  // Ctrl+F10: the debugger window is asked for.
  std::function<void()> showDebugger;
  // "&About..": the about window; unset, a message box names the version.
  std::function<void()> showAbout;
  // A key the window did not take (F11, F12: capture); true when it was used.
  std::function<bool(const SDL_Keysym&)> otherKey;
};
TScreenHooks& ScreenHooks();

// The address the help menu's home-page item opens.
inline constexpr const char* kHomePage = "https://belno.example.org/";

// Installs the form's hooks (call after InstallGraphics, before the kernel loads).
void InstallScreen(bool fullScreen);

// The main window of a run on a display.
class TScreenHost {
 public:
  // Opens the window; null with `error` set when it cannot. `quit` ends the run.
  static std::unique_ptr<TScreenHost> Open(bool fullScreen, std::function<void()> quit,
                                           std::string& error);
  ~TScreenHost();

  SDL_Window* Window() const { return window_->Window(); }
  // Handles the event's part that belongs to the window: the menu first; what it does
  // not take updates the key state and goes to the mouse rules. True when the menu took it.
  bool HandleEvent(const SDL_Event& ev);
  // Shows the menu's changes while the game draws nothing.
  void Redraw() { window_->Redraw(); }
  // Closing: tells the MIDI player, then ends the run.
  void Close();

 private:
  void Connect();
  bool HandleKey(const SDL_Keysym& key);

  std::unique_ptr<ui::TScreenWindow> window_;
  std::function<void()> quit_;
};

}  // namespace belno
