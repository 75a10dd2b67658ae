/*
 * Keeps the game area's size, the window position and the screen-size globals in step with the
 * platform view. DrawAll draws each frame in three steps: background fill, sprites and
 * presentation, each timed under its own profiler checkpoint. The form sets the view's size under
 * resizeGuard_, so Resized drops the size event that follows. A user resize either writes the
 * window's size into the globals or snaps the window back to them. Without a view every step but
 * the presentation still runs.
 */
#include "ui/screen_form.h"

#include <algorithm>

#include "base/time_analyzer.h"
#include "vm/globals.h"
#include "vm/value_ops.h"

namespace belno::ui {
namespace {

// Checkpoints of DrawAll: the background, the sprites, the presentation.
constexpr int kBackgroundCheckpoint = 50;
constexpr int kSpritesCheckpoint = 48;
constexpr int kPresentCheckpoint = 49;

// Only integer or float globals count; a float is converted by ValueToInt. A missing global or
// another type leaves `out` as it was.
bool GlobalInt(const char* name, int32_t& out) {
  const TValue* v = FindGlobal(name);
  if (!v || (v->tag != vkInt && v->tag != vkFloat)) return false;
  out = ValueToInt(v);
  return true;
}

void WriteInt(const char* name, int32_t v) {
  const TValue value = TValue::Int(v);
  SetGlobal(name, &value);
}

}  // namespace

TFullScreenLayout LayoutFullScreen(int32_t sw, int32_t sh, int32_t w, int32_t h) {
  TFullScreenLayout l;
  // A 1024 x 768 screen with an 800 x 600 picture gives offsets 112 and 84. The top and bottom
  // strips start at ox, the left and right strips span the full height.
  l.offsetX = (sw - w) / 2;
  l.offsetY = (sh - h) / 2;
  const int32_t ox = l.offsetX, oy = l.offsetY;
  l.borders[0] = graphics::Rect(0, 0, ox, sh);
  l.borders[1] = graphics::Rect(ox, 0, sw - ox, oy);
  l.borders[2] = graphics::Rect(sw - ox, 0, sw, sh);
  l.borders[3] = graphics::Rect(ox, sh - oy, sw, sh);
  return l;
}

void TScreenForm::ResizeView() {
  if (!view_ || fullScreen_) return;
  // Resized ignores the size event that the view may raise in answer to this call.
  resizeGuard_ = true;
  view_->SetClientSize(ClientWidth(), ClientHeight());
  resizeGuard_ = false;
}

void TScreenForm::SetClientWidth(int32_t w) {
  screen_.SetClientSize(w, UsableClientHeight());
  ResizeView();
}

void TScreenForm::SetUsableClientHeight(int32_t h) {
  screen_.SetClientSize(ClientWidth(), h);
  ResizeView();
}

void TScreenForm::AskSize(int32_t w, int32_t h, bool follow) {
  followWindowSize = follow;
  // This is taken before the setters run, because they make both sides of the comparison equal.
  const bool changed = w != ClientWidth() || h != UsableClientHeight();
  if (w != ClientWidth()) SetClientWidth(w);
  if (h != UsableClientHeight()) SetUsableClientHeight(h);
  // A window's size event would tell the globals; without a window the form tells them.
  if (changed && follow && !view_) Resized(ClientWidth(), ClientHeight());
}

void TScreenForm::Resized(int32_t w, int32_t h, bool fromStartup) {
  if (resizeGuard_ || fullScreen_) return;
  const TScreenState st = State();
  if (!st.booted && !fromStartup) return;
  int32_t gw = 0, gh = 0;
  const bool globals =
      GlobalInt("$ScreenWidth", gw) && GlobalInt("$ScreenHeight", gh) && gw > 0 && gh > 0;
  if (followWindowSize || !globals) {
    // The window's size is the game's; the globals learn it.
    screen_.SetClientSize(w, std::max(h - StatusBarHeight(), 1));
    WriteInt("$ScreenWidth", ClientWidth());
    WriteInt("$ScreenHeight", UsableClientHeight());
    if (w != ClientWidth() || h != ClientHeight()) ResizeView();
  } else {
    // A running page owns the size: the window snaps back to it.
    screen_.SetClientSize(gw, gh);
    ResizeView();
  }
  if (st.designMode) DrawAll();
}

void TScreenForm::SetStatusBarVisible(bool on) {
  if (on == statusBar_) return;
  statusBar_ = on;  // the picture keeps its height; the window grows or shrinks
  ResizeView();
}

void TScreenForm::PrepareScreen() {
  if (savedClientWidth_ > 0 && savedClientHeight_ > 0) {
    screen_.SetClientSize(savedClientWidth_, savedClientHeight_);
    ResizeView();
  } else {
    savedClientWidth_ = ClientWidth();
    savedClientHeight_ = UsableClientHeight();
  }
  graphics::TSurface& s = screen_.DrawingSurface();
  s.FillRect(fullScreen_ ? s.ClientRect() : screen_.ClientRect(), 0xFFFFFF);
  DrawAll();
}

void TScreenForm::DrawAll() {
  TTimeAnalyzer& profiler = Profiler();
  const TScreenState st = State();
  int32_t bgcolor = 0;
  const bool hasBg = GlobalInt("$bgcolor", bgcolor);
  {
    ProfileScope background(profiler, kBackgroundCheckpoint);
    if (fullScreen_ && view_) {
      int32_t v;
      // The size and position globals are read on every full-screen frame; a size that is not
      // positive keeps the last one, 800 x 600 at first.
      if (GlobalInt("$screenWidth", v) && v > 0) screenWidthValue_ = v;
      if (GlobalInt("$screenHeight", v) && v > 0) screenHeightValue_ = v;
      if (GlobalInt("$windowX", v)) windowX_ = v;
      if (GlobalInt("$windowY", v)) windowY_ = v;
      int32_t sw = 0, sh = 0;
      view_->ScreenSize(sw, sh);
      const TFullScreenLayout l = LayoutFullScreen(sw, sh, screenWidthValue_, screenHeightValue_);
      offsetX_ = l.offsetX;
      offsetY_ = l.offsetY;
      screen_.SetClientSize(screenWidthValue_, screenHeightValue_);
    }
    // There is no fill while booting or with no page, so PrepareScreen's white stays. The colour
    // is $bgcolor, or 0 when it is missing.
    if (!st.booting && !st.noPage)
      screen_.DrawingSurface().FillRect(screen_.ClientRect(), hasBg ? bgcolor : 0);
  }
  {
    ProfileScope sprites(profiler, kSpritesCheckpoint);
    screen_.Sprites().DrawSprites(screen_.DrawingSurface());
  }
  ProfileScope present(profiler, kPresentCheckpoint);
  Present();
}

void TScreenForm::Present() {
  if (!view_) return;
  if (fullScreen_) {
    int32_t bgcolor = 0;
    if (State().booted) GlobalInt("$bgcolor", bgcolor);
    view_->PresentFullScreen(screen_.Picture(), screen_.ClientRect(), offsetX_, offsetY_,
                             borderCounter_ % kBorderPeriod == 0, bgcolor);
    // The counter wraps at 8000, a multiple of 8, so painting the borders one time in eight keeps
    // its rhythm across the wrap.
    borderCounter_ = (borderCounter_ + 1) % (kBorderPeriod * 1000);
  } else {
    view_->Present(screen_.Picture(), screen_.ClientRect(), drawMethod, statusBar_);
  }
}

void TScreenForm::ShowBusyMark(bool start) {
  // A call with `start` false redraws the mark only while it is showing; every call that passes
  // sets busy_.
  if (!start && !busy_) return;
  busy_ = true;
  // Past 1000 the count restarts at its value mod 8, which keeps its parity, so the colours go on
  // alternating.
  if (++busyCount_ > 1000) busyCount_ %= 8;
  const graphics::TRect c = screen_.ClientRect();
  // The mark is 16 x 8 pixels, 8 pixels in from the bottom-right corner of the client rectangle.
  screen_.DrawingSurface().FillRect(
      graphics::Rect(c.Right - 24, c.Bottom - 16, c.Right - 8, c.Bottom - 8),
      busyCount_ % 2 ? kBusyColorOdd : kBusyColorEven);
  // Method B shows the sprites again over the mark before copying the picture.
  if (drawMethod == TDrawMethod::B) screen_.Sprites().DrawSprites(screen_.DrawingSurface());
  Present();
}

void TScreenForm::Moved(int32_t x, int32_t y) {
  windowX_ = x;
  windowY_ = y;
  // The position is kept before start-up finishes, but the globals are written only once booted.
  if (!State().booted) return;
  WriteInt("$windowX", x);
  WriteInt("$windowY", y);
}

void TScreenForm::SetPosition(int32_t x, int32_t y) {
  if (view_ && !fullScreen_) {
    int32_t cx = 0, cy = 0;
    view_->GetPosition(cx, cy);
    if (cx != x || cy != y) view_->SetPosition(x, y);
  }
  windowX_ = x;
  windowY_ = y;
}

TScreenForm& MainForm() {
  static TScreenForm form(graphics::MainScreen());
  return form;
}

}  // namespace belno::ui
