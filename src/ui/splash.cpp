/*
 * Show stamps the start time; each Tick maps elapsed time to a bar width, then, once start-up has
 * finished, switches auto-run on and hides the view.
 */
#include "ui/splash.h"

#include "base/host_state.h"
#include "platform/clock.h"

namespace belno {

TSplash::TSplash(std::unique_ptr<SplashView> view, Clock clock, int fillMs)
    : view_(view ? std::move(view) : std::make_unique<SplashView>()),
      clock_(clock ? std::move(clock) : Clock(&platform::NowMs)),
      fillMs_(fillMs) {}

void TSplash::Show() {
  showTick_ = clock_();
  timerEnabled_ = true;
  visible_ = true;
  view_->Show();
}

void TSplash::Tick() {
  if (closing_ || !timerEnabled_) return;
  const double elapsed = clock_() - showTick_;
  if (elapsed < fillMs_) {
    // 1000 of 2000 ms gives 1000 * 193 / 2000 = 96 pixels; with fillMs_ 0 this branch never runs.
    view_->FillBar(static_cast<int>(elapsed * kWidth / fillMs_));
    return;
  }
  if (!Host().booted) return;  // a full bar until start-up has finished
  Host().autoRun = true;
  timerEnabled_ = false;
  visible_ = false;
  view_->Hide();
}

void TSplash::SetCaption(const std::string& text) {
  caption_ = text;
  view_->SetTitle(text);
}

}  // namespace belno
