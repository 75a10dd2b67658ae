// The player's dialogs and tool windows on a display: the input and selection boxes,
// the about window (the menu's "&About.."), the profiler's result window and the
// debugger, which also takes the collector's check-pass findings. Headless
// runs make none of them: the boxes stay state alone and are answered by the input file.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace belno {

class TToolWindows {
 public:
  // `showSplash` shows the splash window with a caption (a resource's source file
  // clicked in the debugger's path list).
  explicit TToolWindows(std::function<void(const std::string&)> showSplash = nullptr);
  ~TToolWindows();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace belno
