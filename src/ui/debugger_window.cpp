/*
 * Draws the debugger window with Dear ImGui over a TDebugger held by reference. Buttons call the
 * debugger's methods or the optional Actions callbacks; a button whose callback is empty does
 * nothing. Each frame, the edit boxes sync with the debugger's string fields through fixed char
 * buffers, and the four lists show the debugger's Shift-JIS lines converted to UTF-8.
 */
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
  // During a break the caption is always the stopped caption; otherwise it is the status text, or
  // "Debug" while that text is empty.
  SetCaption(debugger_.Stopped()                  ? std::string(kStoppedCaption)
             : !debugger_.statusCaption.empty() ? debugger_.statusCaption
                                                : std::string("Debug"));
  // The checkbox reads the callback's state anew each frame and shows unchecked when there is no
  // callback.
  bool autoRun = actions_.autoRun && actions_.autoRun();
  // Checkbox returns true only on a click, so setAutoRun hears only of the player's changes.
  if (ImGui::Checkbox("自動実行", &autoRun) && actions_.setAutoRun) actions_.setAutoRun(autoRun);
  ImGui::SameLine();
  if (ImGui::Button("ステップ実行")) debugger_.Step();
  ImGui::SameLine();
  if (ImGui::Button("実行")) debugger_.Continue();
  ImGui::SameLine();
  ImGui::SetNextItemWidth(100);
  EditField("##EBreak", breakBuffer_, sizeof breakBuffer_, debugger_.breakField);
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
  ImGui::SetNextItemWidth(-120);
  EditField("##Edit1", lineBuffer_, sizeof lineBuffer_, debugger_.lineField);
  ImGui::SameLine();
  ImGui::TextUnformatted(debugger_.preemptedLabel.c_str());  // LPre

  // The maintenance row: a function's code by class path and name, the evaluation
  // cache, the copy of the page's classes into the project.
  ImGui::SetNextItemWidth(130);
  EditField("##EClass", classBuffer_, sizeof classBuffer_, debugger_.classField);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80);
  EditField("##EFunc", funcBuffer_, sizeof funcBuffer_, debugger_.funcField);
  ImGui::SameLine();
  if (ImGui::Button("BDispCode")) debugger_.DisplayCode();
  ImGui::SameLine();
  if (ImGui::Button("EvalCache")) debugger_.ListEvalCache();
  ImGui::SameLine();
  if (ImGui::Button("mv usr.classes project.classes")) debugger_.CopyUsrClasses();

  // Listing and stack above, the object list and the resource paths below.
  const float half = ImGui::GetContentRegionAvail().x * 0.6f;
  const float upper = ImGui::GetContentRegionAvail().y * 0.6f;
  ImGui::BeginChild("ListOpr", ImVec2(half, upper), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (size_t i = 0; i < debugger_.listing.size(); ++i) {
    // PushID keeps two listing lines with identical text apart; ImGui would otherwise treat them
    // as one item.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Selectable(platform::SjisToUtf8(debugger_.listing[i]).c_str()))
      debugger_.ClickListing(i);
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("ListStack", ImVec2(0, upper), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (const std::string& line : debugger_.stack)
    ImGui::TextUnformatted(platform::SjisToUtf8(line).c_str());
  ImGui::EndChild();
  ImGui::BeginChild("ListObj", ImVec2(half, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (const std::string& line : debugger_.objects)
    ImGui::TextUnformatted(platform::SjisToUtf8(line).c_str());
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("LFiles", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
  for (size_t i = 0; i < debugger_.files.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // A path whose resource has a source file shows that file as the splash caption.
    if (ImGui::Selectable(platform::SjisToUtf8(debugger_.files[i]).c_str()) &&
        actions_.showSplash) {
      // A resource whose source file is missing gives an empty path and shows nothing.
      const std::string source = debugger_.SourceOfFile(i);
      if (!source.empty()) actions_.showSplash(source);
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void TDebuggerWindow::EditField(const char* id, char* buffer, size_t size, std::string& field) {
  // The buffer is refilled from the field every frame, so a change made by the debugger, such as
  // ClickListing, appears at once. Text longer than the buffer is cut to size - 1 characters.
  std::snprintf(buffer, size, "%s", field.c_str());
  if (ImGui::InputText(id, buffer, size)) field = buffer;
}

}  // namespace belno::ui
