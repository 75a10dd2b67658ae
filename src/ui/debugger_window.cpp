#include "ui/debugger_window.h"

#include <imgui.h>

#include <cstdio>

#include "platform/text.h"

namespace belno::ui {

TDebuggerWindow::TDebuggerWindow(TDebugger& debugger, Actions actions)
    : TImGuiWindow("Debug", 640, 480, true), debugger_(debugger), actions_(std::move(actions)) {}

void TDebuggerWindow::OnClose() {
  // Closing the window during a break lets the game go on.
  if (debugger_.Stopped()) debugger_.Continue();
  Hide();
}

void TDebuggerWindow::DrawContents() {
  SetCaption(debugger_.Stopped() ? kStoppedCaption
                                 : (actions_.statusText ? actions_.statusText() : "Debug"));
  bool autoRun = actions_.autoRun && actions_.autoRun();
  if (ImGui::Checkbox("自動実行", &autoRun) && actions_.setAutoRun) actions_.setAutoRun(autoRun);
  ImGui::SameLine();
  if (ImGui::Button("ステップ実行")) debugger_.Step();
  ImGui::SameLine();
  if (ImGui::Button("実行")) debugger_.Continue();
  ImGui::SameLine();
  // The fields show the debugger's texts; an edit goes back at once.
  std::snprintf(breakBuffer_, sizeof breakBuffer_, "%s", debugger_.breakField.c_str());
  ImGui::SetNextItemWidth(100);
  if (ImGui::InputText("##EBreak", breakBuffer_, sizeof breakBuffer_))
    debugger_.breakField = breakBuffer_;
  ImGui::SameLine();
  if (ImGui::Button("まで実行")) debugger_.RunTo();
  ImGui::SameLine();
  if (ImGui::Button("停止")) debugger_.Stop();
  ImGui::SameLine();
  if (ImGui::Button("GC") && actions_.collectGarbage) actions_.collectGarbage();
  ImGui::SameLine();
  if (ImGui::Button("Start") && actions_.profileStart) actions_.profileStart();
  ImGui::SameLine();
  if (ImGui::Button("Stop") && actions_.profileStop) actions_.profileStop();
  std::snprintf(lineBuffer_, sizeof lineBuffer_, "%s", debugger_.lineField.c_str());
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputText("##Edit1", lineBuffer_, sizeof lineBuffer_))
    debugger_.lineField = lineBuffer_;

  const float half = ImGui::GetContentRegionAvail().x * 0.6f;
  ImGui::BeginChild("ListOpr", ImVec2(half, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (size_t i = 0; i < debugger_.listing.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(platform::SjisToUtf8(debugger_.listing[i]).c_str()))
      debugger_.ClickListing(i);
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("ListStack", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (const std::string& line : debugger_.stack)
    ImGui::TextUnformatted(platform::SjisToUtf8(line).c_str());
  ImGui::EndChild();
}

}  // namespace belno::ui
