// The player's dialogs and tool windows on a display: the input and selection boxes,
// the about window (the menu's "&About..") and the profiler's result window. Headless
// runs make none of them: the boxes stay state alone and are answered by the input file.
#pragma once

#include <memory>

namespace belno {

class TToolWindows {
 public:
  TToolWindows();
  ~TToolWindows();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace belno
