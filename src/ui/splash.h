// The splash window: "Now Loading....." with a progress bar that fills in two
// seconds. Once start-up has finished and the two seconds are over, its timer
// tick switches the debugger's auto-run on (which starts the game) and hides the
// window. The frame loop shows it again, captioned with a class source path,
// when an error escapes a pass.
//
// The timer tick runs every 100 ms and once for every console line (the
// console's keep-alive step). Drawing goes to a SplashView: an SDL window on a
// display, nothing in headless runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace belno {

// What the splash draws on.
class SplashView {
 public:
  virtual ~SplashView() = default;
  virtual void Show() {}  // shows the picture afresh (an empty bar)
  virtual void Hide() {}
  // Fills the bar rectangle (0, h - 4, width, h) with kSplashBarColor.
  virtual void FillBar(int /*width*/) {}
  virtual void SetTitle(const std::string& /*sjisText*/) {}
};

class TSplash {
 public:
  static constexpr int kWidth = 193;  // the picture's size, and the client size
  static constexpr int kHeight = 114;
  static constexpr int kBarHeight = 4;
  static constexpr int kFillMs = 2000;
  static constexpr int kTimerMs = 100;
  static constexpr unsigned kBarColor = 0xD0E0A3;  // 0x00BBGGRR

  using Clock = std::function<double()>;

  // `fillMs` is how long the bar takes (kFillMs; 0 in headless runs, where
  // auto-run goes on as soon as start-up has finished). Without a view nothing is
  // drawn; without a clock the platform clock is used.
  explicit TSplash(std::unique_ptr<SplashView> view, Clock clock = nullptr, int fillMs = kFillMs);

  // Shows the window and starts the timer from now.
  void Show();
  // The timer handler: grows the bar, or ends the splash once start-up is done.
  void Tick();
  void SetCaption(const std::string& text);

  // While the main window closes, ticks do nothing.
  void SetClosing(bool closing) { closing_ = closing; }

  bool TimerEnabled() const { return timerEnabled_; }
  bool Visible() const { return visible_; }
  const std::string& Caption() const { return caption_; }
  SplashView& View() { return *view_; }

 private:
  std::unique_ptr<SplashView> view_;
  Clock clock_;
  int fillMs_;
  double showTick_ = 0;
  bool timerEnabled_ = false;
  bool visible_ = false;
  bool closing_ = false;
  std::string caption_;
};

}  // namespace belno
