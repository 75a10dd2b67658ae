/*
 * Draws the profiler's result window over a TTimeAnalyzer that it only reads. The four sort
 * buttons reorder a TProfileTable, and each frame draws the table's rows in that order as an ImGui
 * table. The order is kept in the table between frames, so a sort lasts until another button or
 * ShowResult resets it.
 */
#include "ui/profile_window.h"

#include <imgui.h>

namespace belno::ui {

TProfileWindow::TProfileWindow(const TTimeAnalyzer& analyzer)
    : TImGuiWindow("測定結果", 460, 400, true), analyzer_(analyzer) {}

void TProfileWindow::ShowResult() {
  table_.Sort(analyzer_, TProfileSort::Number);
  Show();
}

void TProfileWindow::DrawContents() {
  struct Button {
    const char* caption;
    TProfileSort key;
  };
  static constexpr Button kButtons[] = {{"番号順", TProfileSort::Number},
                                        {"合計時間順", TProfileSort::Total},
                                        {"平均時間順", TProfileSort::Average},
                                        {"通過回数順", TProfileSort::Passes}};
  for (const Button& b : kButtons) {
    // Every button but the first sits on the line of the one before it; the address test picks out
    // the array's first element.
    if (&b != kButtons) ImGui::SameLine();
    if (ImGui::Button(b.caption)) table_.Sort(analyzer_, b.key);
  }
  if (EscapePressed()) Hide();
  const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable;
  if (!ImGui::BeginTable("result", TProfileTable::kColumns, flags)) return;
  ImGui::TableSetupScrollFreeze(0, 1);
  for (const char* h : TProfileTable::kHeader) ImGui::TableSetupColumn(h);
  ImGui::TableHeadersRow();
  for (const TTimeAnalyzer::Row& row : table_.Rows(analyzer_)) {
    ImGui::TableNextRow();
    for (const std::string& cell : TProfileTable::Cells(row)) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(cell.c_str());
    }
  }
  ImGui::EndTable();
}

}  // namespace belno::ui
