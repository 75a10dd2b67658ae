/*
 * Tests TSplash, which drives a SplashView through Show, Hide, FillBar and SetTitle, reading time
 * from an injected clock. Each Tick grows the bar while the fill time runs. Once that time has
 * passed since Show and Host().booted is set, Tick hides the view, stops the timer and sets
 * Host().autoRun. RecordingView logs the view calls so tests can check bar widths and hide counts.
 * Host() is shared global state, so SetUp and TearDown reset booted and autoRun. SdlSplashTest
 * opens the real SDL view on a hidden window and reads its pixels back.
 */
#include "ui/splash.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/host_state.h"
#include "ui/splash_sdl.h"

namespace belno {
namespace {

// The log lives in the fixture because TSplash owns the view and may destroy it; RecordingView
// only holds a reference.
struct ViewLog {
  std::vector<int> bars;
  int shows = 0, hides = 0;
  std::string title;
};

class RecordingView : public SplashView {
 public:
  explicit RecordingView(ViewLog& log) : log_(log) {}
  void Show() override { ++log_.shows; }
  void Hide() override { ++log_.hides; }
  void FillBar(int width) override { log_.bars.push_back(width); }
  void SetTitle(const std::string& t) override { log_.title = t; }

 private:
  ViewLog& log_;
};

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Host().booted = false;
    Host().autoRun = false;
  }
  void TearDown() override {
    Host().booted = false;
    Host().autoRun = false;
  }
  // The clock lambda reads now_, so tests move time by assigning now_ before each Tick.
  std::unique_ptr<TSplash> Make(int fillMs = TSplash::kFillMs) {
    return std::make_unique<TSplash>(
        std::make_unique<RecordingView>(log_), [this] { return now_; }, fillMs);
  }
  // Timer ticks every 100 ms from `from` to `to`; start-up finishes at `bootedAt`.
  void TickUntil(TSplash& s, double from, double to, double bootedAt) {
    // `to` is inclusive. Booted becomes true at the first tick at or after bootedAt and stays set.
    for (now_ = from; now_ <= to; now_ += TSplash::kTimerMs) {
      if (now_ >= bootedAt) Host().booted = true;
      s.Tick();
    }
  }
  double now_ = 0;
  ViewLog log_;
};

TEST_F(SplashTest, SlowStartUpShowsAFullBarUntilItFinishes) {
  auto s = Make();
  s->Show();
  TickUntil(*s, 100, 4900, 5000);
  EXPECT_FALSE(Host().autoRun);
  EXPECT_TRUE(s->Visible());
  // Bars are logged only at 100..1900 ms. From 2000 ms on, waiting ticks call FillBar no more.
  ASSERT_EQ(log_.bars.size(), 19u);  // 100..1900 ms
  EXPECT_EQ(log_.bars.front(), 100 * TSplash::kWidth / 2000);
  EXPECT_EQ(log_.bars.back(), 1900 * TSplash::kWidth / 2000);
  TickUntil(*s, 5000, 5300, 4950);  // start-up ended at 4950: the 5000 ms tick ends the splash
  EXPECT_TRUE(Host().autoRun);
  EXPECT_FALSE(s->Visible());
  EXPECT_FALSE(s->TimerEnabled());
  EXPECT_EQ(log_.hides, 1);
  EXPECT_EQ(log_.bars.size(), 19u);
}

TEST_F(SplashTest, FastStartUpStillShowsTheWholeTwoSeconds) {
  auto s = Make();
  s->Show();
  // Start-up finishes at 500 ms, but autoRun still waits for the 2000 ms tick.
  TickUntil(*s, 0, 1999, 500);
  EXPECT_TRUE(Host().booted);
  EXPECT_FALSE(Host().autoRun);
  now_ = 2000;
  s->Tick();
  EXPECT_TRUE(Host().autoRun);
  EXPECT_EQ(log_.hides, 1);
}

TEST_F(SplashTest, ConsoleLinesTickBetweenTimerTicks) {
  auto s = Make();
  s->Show();
  // Ticks at 0, 7, ..., 1995 make 286, each logging a bar (the first one at 0 ms). The widths
  // never decrease and stay below kWidth before 2000 ms.
  for (now_ = 0; now_ < 2000; now_ += 7) s->Tick();  // one tick per printed line
  EXPECT_EQ(log_.bars.size(), 286u);
  for (size_t i = 1; i < log_.bars.size(); ++i) ASSERT_LE(log_.bars[i - 1], log_.bars[i]);
  EXPECT_LT(log_.bars.back(), TSplash::kWidth);
}

TEST_F(SplashTest, HeadlessSwitchesAutoRunOnAsSoonAsStartUpHasFinished) {
  // A fill time of 0 logs no bar at all and sets autoRun on the first tick after booting.
  auto s = Make(0);
  s->Show();
  s->Tick();
  EXPECT_FALSE(Host().autoRun);
  Host().booted = true;
  s->Tick();
  EXPECT_TRUE(Host().autoRun);
  EXPECT_TRUE(log_.bars.empty());
}

TEST_F(SplashTest, ClosingOrAStoppedTimerIgnoresTicks) {
  auto s = Make();
  Host().booted = true;
  now_ = 3000;
  s->Tick();  // not shown yet: the timer is off
  EXPECT_FALSE(Host().autoRun);
  s->Show();
  // While closing, Tick ignores even a finished fill time with start-up done.
  s->SetClosing(true);
  now_ = 6000;
  s->Tick();
  EXPECT_FALSE(Host().autoRun);
  EXPECT_TRUE(s->Visible());
}

TEST_F(SplashTest, ShownAgainWithACaptionAfterAnError) {
  auto s = Make();
  Host().booted = true;
  s->Show();
  now_ = 2000;
  s->Tick();
  ASSERT_FALSE(s->Visible());
  Host().autoRun = false;  // e.g. paused with F3 meanwhile
  now_ = 10000;
  s->SetCaption("Usr\\Enemy.belno");
  // Show after a hide restarts the fill time from now_ = 10000, so the splash is still visible at
  // 11000 and hidden at 12000.
  s->Show();
  EXPECT_EQ(log_.title, "Usr\\Enemy.belno");
  EXPECT_EQ(s->Caption(), "Usr\\Enemy.belno");
  now_ = 11000;
  s->Tick();
  EXPECT_TRUE(s->Visible());  // the two seconds start again
  now_ = 12000;
  s->Tick();
  EXPECT_FALSE(s->Visible());
  EXPECT_TRUE(Host().autoRun);
}

// The real window under SDL's video driver (the dummy one in CI).
class SdlSplashTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }
};

// Copies BytesPerPixel bytes at (x, y) from the window surface and repacks them as 0x00BBGGRR, the
// order used by kBarColor and 0xFFFFFF.
Uint32 PixelAt(SDL_Window* w, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(w);
  const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
  Uint32 px = 0;
  std::memcpy(&px, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
  Uint8 r, g, b;
  SDL_GetRGB(px, s->format, &r, &g, &b);
  return (b << 16) | (g << 8) | r;  // 0x00BBGGRR
}

TEST_F(SdlSplashTest, DrawsTheBarInItsColourAlongTheBottom) {
  SDL_Window* main = SDL_CreateWindow("main", 100, 100, 560, 400, SDL_WINDOW_HIDDEN);
  ASSERT_NE(main, nullptr);
  {
    auto view = SdlSplashView::Open(main, false);
    ASSERT_NE(view, nullptr);
    int w, h;
    SDL_GetWindowSize(view->Window(), &w, &h);
    EXPECT_EQ(w, TSplash::kWidth);
    EXPECT_EQ(h, TSplash::kHeight);
    view->Show();
    view->FillBar(50);
    // FillBar never shrinks the bar, and a width past kWidth is clamped to it.
    view->FillBar(20);  // never shrinks
    view->FillBar(10000);
    EXPECT_EQ(view->BarWidth(), TSplash::kWidth);
    view->Hide();
    view->Show();
    // Hide then Show resets the bar, which is why x 50 reads white after this fill of 50.
    view->FillBar(50);
    EXPECT_EQ(PixelAt(view->Window(), 0, TSplash::kHeight - 1), TSplash::kBarColor);
    // The bar covers at least the bottom four rows; the fifth row up is white.
    EXPECT_EQ(PixelAt(view->Window(), 49, TSplash::kHeight - 4), TSplash::kBarColor);
    EXPECT_EQ(PixelAt(view->Window(), 50, TSplash::kHeight - 1), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(view->Window(), 10, TSplash::kHeight - 5), 0xFFFFFFu);
    view->SetTitle("Usr\\a.belno");
    EXPECT_STREQ(SDL_GetWindowTitle(view->Window()), "Usr\\a.belno");
  }
  // The splash view is destroyed at the closing brace, before the main window it was opened with.
  SDL_DestroyWindow(main);
}

}  // namespace
}  // namespace belno
