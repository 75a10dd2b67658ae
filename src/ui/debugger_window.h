// The debugger window: the auto-run switch, the step buttons, the break and line
// fields, the code listing from the current instruction and the stack dump; its caption
// is "停止中" during a break.
#pragma once

#include <functional>
#include <string>

#include "ui/debugger.h"
#include "ui/imgui_window.h"

namespace belno::ui {

class TDebuggerWindow : public TImGuiWindow {
 public:
  struct Actions {
    std::function<bool()> autoRun;            // "自動実行"
    std::function<void(bool)> setAutoRun;
    std::function<std::string()> statusText;  // the caption outside a break
    std::function<void()> collectGarbage;     // "GC"
    std::function<void()> profileStart, profileStop;  // "Start", "Stop"
  };

  TDebuggerWindow(TDebugger& debugger, Actions actions);
  static constexpr const char* kStoppedCaption = "停止中";

 protected:
  void DrawContents() override;
  void OnClose() override;

 private:
  TDebugger& debugger_;
  Actions actions_;
  char breakBuffer_[64] = {};
  char lineBuffer_[256] = {};
};

}  // namespace belno::ui
