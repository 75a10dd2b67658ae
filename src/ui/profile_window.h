// The profiler's result window "測定結果": the table with its five columns and the four
// sort buttons.
#pragma once

#include "ui/imgui_window.h"
#include "ui/profile_table.h"

namespace belno::ui {

class TProfileWindow : public TImGuiWindow {
 public:
  explicit TProfileWindow(const TTimeAnalyzer& analyzer);
  // Shows the window with the rows in checkpoint-number order.
  void ShowResult();

 protected:
  void DrawContents() override;

 private:
  const TTimeAnalyzer& analyzer_;
  TProfileTable table_;
};

}  // namespace belno::ui
