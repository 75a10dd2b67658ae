// The screen form without a window: sizes, the status bar, full-screen layout, the busy
// mark and the presentation it asks of its view.
#include "ui/screen_form.h"

#include <gtest/gtest.h>

namespace belno::ui {
namespace {

using graphics::Rect;

// A view that remembers what it was asked.
struct FakeView : TScreenView {
  int32_t w = 0, h = 0, x = 0, y = 0;
  int presents = 0, fullPresents = 0, borderPaints = 0;
  int32_t offsetX = 0, offsetY = 0;
  TScreenForm* form = nullptr;
  bool guardSeen = false;
  void Present(const graphics::TSurface&, graphics::TRect, TDrawMethod, bool) override {
    ++presents;
  }
  void PresentFullScreen(const graphics::TSurface&, graphics::TRect, int32_t ox, int32_t oy,
                         bool borders, int32_t) override {
    ++fullPresents;
    offsetX = ox;
    offsetY = oy;
    if (borders) ++borderPaints;
  }
  void SetClientSize(int32_t nw, int32_t nh) override {
    w = nw;
    h = nh;
    // The platform reports the resize at once: the guard must keep the form out of it.
    if (form) {
      guardSeen = form->ResizeGuard();
      form->Resized(nw + 7, nh + 7);
    }
  }
  void SetPosition(int32_t nx, int32_t ny) override {
    x = nx;
    y = ny;
  }
  void GetPosition(int32_t& ox, int32_t& oy) override {
    ox = x;
    oy = y;
  }
  void ScreenSize(int32_t& sw, int32_t& sh) override {
    sw = 1024;
    sh = 768;
  }
};

TEST(ScreenForm, FullScreenPlacesThePictureInTheMiddle) {
  const TFullScreenLayout l = LayoutFullScreen(1024, 768, 640, 480);
  EXPECT_EQ(l.offsetX, 192);
  EXPECT_EQ(l.offsetY, 144);
  EXPECT_EQ(l.borders[0], Rect(0, 0, 192, 768));
  EXPECT_EQ(l.borders[1], Rect(192, 0, 832, 144));
  EXPECT_EQ(l.borders[2], Rect(832, 0, 1024, 768));
  EXPECT_EQ(l.borders[3], Rect(192, 624, 1024, 768));
}

TEST(ScreenForm, BordersArePaintedOnEveryEighthPresentation) {
  graphics::TScreen screen;
  TScreenForm form(screen);
  FakeView view;
  form.SetView(&view);
  form.SetFullScreen(true);
  for (int i = 0; i < 17; ++i) form.DrawAll();
  EXPECT_EQ(view.fullPresents, 17);
  EXPECT_EQ(view.borderPaints, 3);  // presentations 0, 8 and 16
  EXPECT_EQ(view.presents, 0);
  // Without the globals the picture keeps 800 x 600.
  EXPECT_EQ(view.offsetX, 112);
  EXPECT_EQ(view.offsetY, 84);
}

TEST(ScreenForm, HidingTheStatusBarKeepsTheGameHeight) {
  graphics::TScreen screen;
  TScreenForm form(screen);
  FakeView view;
  form.SetView(&view);
  EXPECT_EQ(form.ClientHeight(), 400);
  EXPECT_EQ(form.UsableClientHeight(), 381);
  form.SetStatusBarVisible(false);
  EXPECT_EQ(form.UsableClientHeight(), 381);
  EXPECT_EQ(view.h, 381);  // the window shrank by the bar's 19 pixels
  form.SetStatusBarVisible(true);
  EXPECT_EQ(view.h, 400);
}

TEST(ScreenForm, TheSurfaceGrowsWithSlackAndNeverShrinks) {
  graphics::TScreen screen;
  TScreenForm form(screen);
  form.SetClientWidth(700);
  form.SetUsableClientHeight(500);
  EXPECT_EQ(screen.Picture().Width(), 750);
  EXPECT_EQ(screen.Picture().Height(), 550);
  form.SetClientWidth(100);
  form.SetUsableClientHeight(100);
  EXPECT_EQ(screen.ClientRect(), Rect(0, 0, 100, 100));
  EXPECT_EQ(screen.Picture().Width(), 750);
  EXPECT_EQ(screen.Picture().Height(), 550);
}

TEST(ScreenForm, ResizesAreIgnoredWhileTheFormResizesItselfAndBeforeStartUp) {
  graphics::TScreen screen;
  TScreenForm form(screen);
  FakeView view;
  view.form = &form;
  form.SetView(&view);
  form.state = [] {
    TScreenState s;
    s.booted = true;
    return s;
  };
  form.SetClientWidth(300);  // the view's echo (+7) is ignored under the guard
  EXPECT_TRUE(view.guardSeen);
  EXPECT_EQ(form.ClientWidth(), 300);
  form.state = nullptr;  // not booted: a user resize is ignored
  form.Resized(500, 300);
  EXPECT_EQ(form.ClientWidth(), 300);
}

TEST(ScreenForm, TheBusyMarkBlinksInTheCornerWhileBusy) {
  graphics::TScreen screen;
  TScreenForm form(screen);
  form.ShowBusyMark(false);  // not busy: nothing
  EXPECT_EQ(form.BusyCount(), 0);
  form.ShowBusyMark(true);
  const graphics::TSurface& p = screen.Picture();
  const int r = screen.ClientWidth(), b = screen.ClientHeight();
  EXPECT_EQ(p.GetPixel(r - 24, b - 16), TScreenForm::kBusyColorOdd);
  EXPECT_EQ(p.GetPixel(r - 9, b - 9), TScreenForm::kBusyColorOdd);
  EXPECT_NE(p.GetPixel(r - 8, b - 8), TScreenForm::kBusyColorOdd);
  form.ShowBusyMark(false);  // busy: the next line blinks it
  EXPECT_EQ(p.GetPixel(r - 24, b - 16), TScreenForm::kBusyColorEven);
  form.ClearBusyMark();
  form.ShowBusyMark(false);
  EXPECT_EQ(form.BusyCount(), 2);
}

TEST(ScreenForm, SetPositionMovesTheWindowOnlyWhenItDiffers) {
  graphics::TScreen screen;
  TScreenForm form(screen);
  FakeView view;
  form.SetView(&view);
  form.SetPosition(40, 50);
  EXPECT_EQ(view.x, 40);
  EXPECT_EQ(view.y, 50);
  EXPECT_EQ(form.WindowX(), 40);
}

}  // namespace
}  // namespace belno::ui
