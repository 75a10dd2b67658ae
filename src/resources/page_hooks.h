// What page loading asks of the subsystems around it.
//
// Loading a page collects garbage, cuts the pattern list back, shows and clears the
// busy mark, frees the screen's sprites, and tells the debugger window what the project
// and the kernel consist of. Those subsystems install
// their part here; an unset hook does nothing, so pages load (and tests run) without a
// screen, a collector or a debugger window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace belno {

struct TPageHooks {
  std::function<void()> collectGarbage;  // a full collection
  std::function<void()> freeSprites;  // the screen's sprites (the host forwards the frame loop's)
  std::function<void(bool)> showBusyMark;  // the screen's busy mark
  std::function<void()> clearBusyMark;
  std::function<void(bool)> followWindowSize;  // the screen follows the window's size
  std::function<void()> showMainWindow;
  std::function<void()> cutPatternsToKernel;  // the pattern list keeps the kernel's patterns
  std::function<void()> clearPatterns;        // the pattern list is emptied completely
  std::function<void()> enableSynthTimer;     // the synthesizer's timer in design mode
  std::function<void()> pageLoading;  // a page starts loading (sound may retry its helper)
  std::function<void()> refreshDebugger;      // after a design-mode page request
  std::function<void(const std::string&)> setCaption;  // the host window's caption
  // The debugger window's operation list is replaced by these lines.
  std::function<void(const std::vector<std::string>&)> operationList;
};

TPageHooks& PageHooks();

}  // namespace belno
