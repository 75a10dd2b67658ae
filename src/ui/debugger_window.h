// The debugger window: the auto-run switch, the step buttons, the break and line
// fields, the code listing from the current instruction and the stack dump, the object
// list, the resource paths and the maintenance buttons; its caption is "停止中" during a
// break and the frame loop's status text otherwise.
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
    std::function<void(const std::string&)> showSplash;  // a clicked path's source file
    std::function<void()> collectGarbage;     // "GC"
    std::function<void()> profileStart, profileStop;  // "Start", "Stop"
  };

  TDebuggerWindow(TDebugger& debugger, Actions actions);
  static constexpr const char* kStoppedCaption = "停止中";

 protected:
  void DrawContents() override;
  void OnClose() override;
  // An edit box showing `field`; an edit goes back at once.
  static void EditField(const char* id, char* buffer, size_t size, std::string& field);

 private:
  TDebugger& debugger_;
  Actions actions_;
  char breakBuffer_[64] = {};
  char lineBuffer_[256] = {};
  char classBuffer_[256] = {};
  char funcBuffer_[128] = {};
};

}  // namespace belno::ui
