// The main window's behaviour, apart from the platform window that shows it: the game
// area's size and the screen-size globals, the status bar, the draw method, the busy
// mark, full-screen centring and DrawAll.
//
// The form keeps the client area the scripts know: the picture (TScreen's client size)
// plus, below it, the status bar when it is shown. The platform window (TScreenView)
// adds its menu bar above; headless runs have no view and everything but the
// presentation still happens.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/screen.h"
#include "graphics/surface.h"

namespace belno::ui {

enum class TDrawMethod { A, B, C };

// Where the picture is shown.
class TScreenView {
 public:
  virtual ~TScreenView() = default;
  // Windowed: the picture's client rectangle at the top-left of the game area. Method B
  // copies it through a new texture each time; A and C update one streaming texture.
  virtual void Present(const graphics::TSurface& picture, graphics::TRect client,
                       TDrawMethod method, bool statusBar) = 0;
  // Full-screen: the picture at (offsetX, offsetY) of the screen; with `borders` the four
  // borders around it are painted in `borderColor` (0x00BBGGRR) first.
  virtual void PresentFullScreen(const graphics::TSurface& picture, graphics::TRect client,
                                 int32_t offsetX, int32_t offsetY, bool borders,
                                 int32_t borderColor) = 0;
  // The game area: the picture and the status bar below it (not the menu bar).
  virtual void SetClientSize(int32_t w, int32_t h) = 0;
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual void GetPosition(int32_t& x, int32_t& y) = 0;
  virtual void ScreenSize(int32_t& w, int32_t& h) = 0;  // the physical screen
};

// The full-screen placement of a w x h picture on a screen of sw x sh.
struct TFullScreenLayout {
  int32_t offsetX, offsetY;
  graphics::TRect borders[4];  // left, top, right, bottom strips
};
TFullScreenLayout LayoutFullScreen(int32_t sw, int32_t sh, int32_t w, int32_t h);

struct TScreenState {
  bool booting = false, booted = false, noPage = true, designMode = false;
};

class TScreenForm {
 public:
  static constexpr int32_t kStatusBarHeight = 19;
  static constexpr int32_t kDefaultClientWidth = 560;
  static constexpr int32_t kDefaultClientHeight = 400;
  static constexpr int32_t kBusyColorOdd = 0x11FF11;
  static constexpr int32_t kBusyColorEven = 0x001100;
  static constexpr int kBorderPeriod = 8;  // full-screen borders are painted every eighth time

  explicit TScreenForm(graphics::TScreen& screen) : screen_(screen) {}

  void SetView(TScreenView* view) { view_ = view; }
  TScreenView* View() const { return view_; }
  std::function<TScreenState()> state;  // the system's flags; unset: all clear

  // --- Sizes
  int32_t ClientWidth() const { return screen_.ClientWidth(); }
  int32_t ClientHeight() const { return UsableClientHeight() + StatusBarHeight(); }
  int32_t UsableClientHeight() const { return screen_.ClientHeight(); }
  void SetClientWidth(int32_t w);
  void SetUsableClientHeight(int32_t h);
  // The game asks for a w x h picture (Window.setSize); `follow` lets the window's size
  // lead again, and then $screenWidth and $screenHeight learn the new size, with a
  // window (through its size event) or without.
  void AskSize(int32_t w, int32_t h, bool follow);
  // The platform window's game area became w x h (a user resize). Ignored while the form
  // resizes itself, in full-screen mode and before start-up has finished, unless
  // `fromStartup`.
  void Resized(int32_t w, int32_t h, bool fromStartup = false);
  // The resize handler run by start-up (once booted) and by a page being shown.
  void Relayout() { Resized(ClientWidth(), ClientHeight(), true); }

  bool followWindowSize = true;
  bool ResizeGuard() const { return resizeGuard_; }

  // --- The status bar: hiding it keeps the game area's height.
  bool StatusBarVisible() const { return statusBar_; }
  void SetStatusBarVisible(bool on);
  int32_t StatusBarHeight() const { return statusBar_ ? kStatusBarHeight : 0; }

  TDrawMethod drawMethod = TDrawMethod::A;

  // --- Full screen
  void SetFullScreen(bool on) { fullScreen_ = on; }
  bool FullScreen() const { return fullScreen_; }
  int32_t ScreenOffsetX() const { return offsetX_; }
  int32_t ScreenOffsetY() const { return offsetY_; }
  int BorderCounter() const { return borderCounter_; }

  // --- Drawing
  void PrepareScreen();  // before the kernel boots: remembers the size, paints white
  void DrawAll();
  void ShowBusyMark(bool start);
  void ClearBusyMark() { busy_ = false; }
  bool Busy() const { return busy_; }
  int32_t BusyCount() const { return busyCount_; }

  // --- Position
  void Moved(int32_t x, int32_t y);  // the window moved
  void SetPosition(int32_t x, int32_t y);
  int32_t WindowX() const { return windowX_; }
  int32_t WindowY() const { return windowY_; }

 private:
  TScreenState State() const { return state ? state() : TScreenState{}; }
  void ResizeView();
  void Present();

  graphics::TScreen& screen_;
  TScreenView* view_ = nullptr;
  bool resizeGuard_ = false;
  bool statusBar_ = true;
  bool fullScreen_ = false;
  int32_t offsetX_ = 0, offsetY_ = 0;
  int32_t screenWidthValue_ = 800, screenHeightValue_ = 600;
  int borderCounter_ = 0;
  int32_t savedClientWidth_ = 0, savedClientHeight_ = 0;
  bool busy_ = false;
  int32_t busyCount_ = 0;
  int32_t windowX_ = 270, windowY_ = 101;
};

TScreenForm& MainForm();

}  // namespace belno::ui
