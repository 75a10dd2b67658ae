/*
 * Shows the input and selection boxes as ImGui windows and sends the user's actions back to the
 * box objects. Each window class is both a TImGuiWindow and a TBoxView: the box calls ShowBox and
 * HideBox, and on each frame DrawContents reads the box's Shift-JIS texts as UTF-8 and calls
 * SetText, PressOk, Press or PressCancel on it. TDialogWindows owns one window per box. It
 * registers each window as its box's view on construction and clears that view on destruction, so
 * a box keeps no pointer to the windows once they are gone.
 */
#include "ui/dialog_windows.h"

#include <imgui.h>

#include <array>
#include <cstring>

#include "platform/text.h"
#include "ui/dialog_boxes.h"
#include "ui/imgui_window.h"

namespace belno::ui {
namespace {

constexpr float kButtonWidth = 75.0f;

// ImGui draws no mnemonics: "はい(&Y)" shows as "はい(Y)".
std::string Label(const std::string& sjis) {
  // Scanning the UTF-8 byte by byte is sound because no multibyte UTF-8 sequence contains the byte
  // '&'.
  const std::string utf8 = platform::SjisToUtf8(sjis);
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '&') {
      out += utf8[i];
    } else if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
      out += '&';  // "&&" is a literal ampersand
      ++i;
    }
  }
  return out;
}

class InputBoxWindow : public TImGuiWindow, public TBoxView {
 public:
  explicit InputBoxWindow(TInputBox& box) : TImGuiWindow("入力", 295, 103), box_(box) {}

  void ShowBox() override {
    SetCaption(platform::SjisToUtf8(box_.Caption()));
    const std::string text = platform::SjisToUtf8(box_.Text());
    // Copies the box's text into the 1024-byte edit buffer; snprintf truncates longer text and
    // always terminates it.
    std::snprintf(buffer_.data(), buffer_.size(), "%s", text.c_str());
    Show();
  }
  void HideBox() override { Hide(); }

 protected:
  void DrawContents() override {
    ImGui::TextUnformatted(Label(box_.Prompt()).c_str());
    // focusRequest_ is set only when the window goes from hidden to shown, so the field takes the
    // keyboard once and later frames leave the focus alone.
    if (focusRequest_) {
      ImGui::SetKeyboardFocusHere();
      focusRequest_ = false;
    }
    ImGui::SetNextItemWidth(-1);
    const bool entered = ImGui::InputText("##Inp", buffer_.data(), buffer_.size(),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    // Every edit goes to the box at once: getText sees what is typed so far.
    const std::string sjis = platform::Utf8ToSjis(buffer_.data());
    // The comparison avoids calling SetText on every frame when nothing was typed.
    if (sjis != box_.Text()) box_.SetText(sjis);
    ImGui::Spacing();
    // Right-aligns the two buttons: at the initial width of 295 the row starts at 295 - 150 - 16 =
    // 129.
    ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 2 * kButtonWidth - 16);
    const bool ok = ImGui::Button("OK", ImVec2(kButtonWidth, 0));
    ImGui::SameLine();
    const bool cancel = ImGui::Button("キャンセル", ImVec2(kButtonWidth, 0));
    // With EnterReturnsTrue, `entered` covers Enter inside the field, and a bare Enter counts when
    // no item is active. OK is checked first, so it wins if cancel is also pressed in the same
    // frame.
    if (ok || entered || (EnterPressed() && !ImGui::IsAnyItemActive())) {
      box_.PressOk();
    } else if (cancel || EscapePressed()) {
      box_.PressCancel();
    }
  }
  // The window manager's close button closes the box itself rather than only hiding the window.
  void OnClose() override { box_.Close(); }

 private:
  TInputBox& box_;
  std::array<char, 1024> buffer_{};
};

class SelectBoxWindow : public TImGuiWindow, public TBoxView {
 public:
  explicit SelectBoxWindow(TSelectBox& box) : TImGuiWindow("確認", 335, 111), box_(box) {}

  void ShowBox() override {
    SetCaption(platform::SjisToUtf8(box_.Caption()));
    Show();
  }
  void HideBox() override { Hide(); }

 protected:
  void DrawContents() override {
    ImGui::TextWrapped("%s", platform::SjisToUtf8(box_.Message()).c_str());
    // Puts the button row one frame height plus 12 pixels above the bottom edge.
    ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeight() - 12);
    int pressed = 0;
    bool first = true;
    // Buttons 1..kButtons are drawn in one row, and hidden ones are skipped; the first visible
    // button starts the row.
    for (int n = 1; n <= TSelectBox::kButtons; ++n) {
      if (!box_.ButtonVisible(n)) continue;
      if (!first) ImGui::SameLine();
      first = false;
      // The numeric ID keeps buttons with the same caption distinct inside ImGui.
      ImGui::PushID(n);
      // If the default button is hidden, focusRequest_ stays set and no button takes focus.
      if (n == TSelectBox::kDefaultButton && focusRequest_) {
        ImGui::SetKeyboardFocusHere();
        focusRequest_ = false;
      }
      if (ImGui::Button(Label(box_.ButtonCaption(n)).c_str(), ImVec2(kButtonWidth, 0)))
        pressed = n;
      ImGui::PopID();
    }
    // A clicked button takes priority over Escape, and Escape over Enter.
    if (pressed) {
      box_.Press(pressed);
    } else if (EscapePressed()) {
      box_.PressCancel();
    } else if (EnterPressed()) {
      box_.PressDefault();
    }
  }
  void OnClose() override { box_.Close(); }

 private:
  TSelectBox& box_;
};

}  // namespace

struct TDialogWindows::Impl {
  // The members are built in declaration order, so both references are set before the windows that
  // use them.
  Impl(TInputBox& i, TSelectBox& s) : input(i), select(s), inputWindow(i), selectWindow(s) {}
  TInputBox& input;
  TSelectBox& select;
  InputBoxWindow inputWindow;
  SelectBoxWindow selectWindow;
};

TDialogWindows::TDialogWindows(TInputBox& input, TSelectBox& select)
    : impl_(std::make_unique<Impl>(input, select)) {
  // The views point into impl_, so they stay valid until the destructor clears them.
  input.SetView(&impl_->inputWindow);
  select.SetView(&impl_->selectWindow);
}

TDialogWindows::~TDialogWindows() {
  impl_->input.SetView(nullptr);
  impl_->select.SetView(nullptr);
}

}  // namespace belno::ui
