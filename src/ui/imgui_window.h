// A window of its own drawn with Dear ImGui: the player's dialogs and tool windows
// (input and selection boxes, about, profiler results, debugger). Each has its own SDL
// window, renderer and ImGui context, so they never disturb the main window's menu.
//
// The SDL window is made on the first Show and hidden, not destroyed, on Hide. Events
// reach a window through DispatchToolWindowEvent, which gives each event to the window
// it belongs to; RedrawToolWindows draws every visible one.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

struct ImGuiContext;
struct ImFont;

namespace belno::ui {

class TImGuiWindow {
 public:
  // `captionUtf8`: the first caption; w x h: the client size.
  TImGuiWindow(std::string captionUtf8, int32_t w, int32_t h, bool resizable = false);
  virtual ~TImGuiWindow();
  TImGuiWindow(const TImGuiWindow&) = delete;
  TImGuiWindow& operator=(const TImGuiWindow&) = delete;

  // Shows the window (making it the first time) and gives it the keyboard.
  void Show();
  void Hide();
  bool Visible() const { return visible_; }
  void SetCaption(const std::string& utf8);
  SDL_Window* Window() const { return window_; }
  uint32_t WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

  // True when the event belongs to this window (it is then handled here).
  bool HandleEvent(const SDL_Event& ev);
  // One ImGui frame: DrawContents, then the picture is presented.
  void Redraw();

 protected:
  // Draws the window's controls; called inside a full-window ImGui window.
  virtual void DrawContents() = 0;
  // The window manager's close button; Hide by default.
  virtual void OnClose() { Hide(); }
  // Called once the SDL window and renderer exist (e.g. to make textures).
  virtual void OnCreated() {}
  SDL_Renderer* Renderer() const { return renderer_; }
  // Enter and Escape in this frame (not while an ImGui text field uses them).
  bool EnterPressed() const;
  bool EscapePressed() const;
  bool focusRequest_ = false;  // set on Show: the first field takes the keyboard

 private:
  bool Create();
  void Destroy();

  std::string caption_;
  int32_t width_, height_;
  bool resizable_;
  bool visible_ = false;
  bool drawing_ = false;  // inside Redraw: a nested one is skipped
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  ImGuiContext* context_ = nullptr;
};

// Gives the event to the tool window it belongs to; true when one took it (the main
// window must then not see it).
bool DispatchToolWindowEvent(const SDL_Event& ev);
// Draws every visible tool window.
void RedrawToolWindows();
// True when at least one tool window is visible.
bool AnyToolWindowVisible();
// True when a tool window has the keyboard (the player is still the active program).
bool ToolWindowHasFocus();

}  // namespace belno::ui
