// The input box and the selection box: windows that ask the player without blocking.
// The game keeps running and polls Status() every frame until the player has answered.
//
// These are the boxes' state machines, usable without a window: a display shows them
// through a TBoxView, and a headless run (or a test) answers them through the same
// operations a window's buttons call. Every text here is Shift-JIS.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace belno::ui {

// What puts a box on the screen; a box without a view is shown to nobody.
class TBoxView {
 public:
  virtual ~TBoxView() = default;
  virtual void ShowBox() = 0;  // the box became visible (or its texts changed while visible)
  virtual void HideBox() = 0;
};

class TInputBox {
 public:
  // Status: 0 while shown (and before the first showing), 1 after "OK", 2 after
  // "キャンセル" or any other close.
  enum : int32_t { kOpen = 0, kOk = 1, kCancelled = 2 };

  TInputBox();

  // Each text that is given replaces, in turn, the caption, the prompt and the edit
  // field's text; then the box is shown. Showing it from the hidden state resets the
  // status to 0; opening it again while it is open only updates the texts.
  void Open(const std::optional<std::string>& caption, const std::optional<std::string>& prompt,
            const std::optional<std::string>& text);
  void PressOk();      // Enter, "OK"
  void PressCancel();  // Escape, "キャンセル"
  void Close();        // the window closed any other way
  void SetText(std::string text) { text_ = std::move(text); }

  int32_t Status() const { return status_; }
  bool Visible() const { return visible_; }
  const std::string& Caption() const { return caption_; }
  const std::string& Prompt() const { return prompt_; }
  const std::string& Text() const { return text_; }

  void SetView(TBoxView* view) { view_ = view; }

 private:
  void Hide(int32_t status);

  std::string caption_, prompt_, text_;
  int32_t status_ = kOpen;
  bool visible_ = false;
  TBoxView* view_ = nullptr;
};

class TSelectBox {
 public:
  static constexpr int kButtons = 4;
  static constexpr int kDefaultButton = 1;  // Enter
  static constexpr int kCancelButton = 2;   // Escape
  enum : int32_t { kOpen = 0, kClosed = -1 };

  TSelectBox();

  // The message, the caption and the four button captions; buttons 3 and 4 are shown
  // unless their caption is "null" (what a null argument converts to). Showing the box
  // from the hidden state resets the status to 0.
  void Open(const std::string& message, const std::string& caption,
            const std::array<std::string, kButtons>& buttons);
  // Button n (1..4) when it is shown: the status becomes n and the box closes.
  void Press(int n);
  void PressDefault() { Press(kDefaultButton); }
  void PressCancel() { Press(kCancelButton); }
  // The window closed without a button: -1.
  void Close();

  int32_t Status() const { return status_; }
  bool Visible() const { return visible_; }
  const std::string& Message() const { return message_; }
  const std::string& Caption() const { return caption_; }
  const std::string& ButtonCaption(int n) const { return buttons_[Index(n)]; }
  bool ButtonVisible(int n) const { return n >= 1 && n <= kButtons && shown_[n - 1]; }

  void SetView(TBoxView* view) { view_ = view; }

 private:
  static int Index(int n) { return n < 1 ? 0 : n > kButtons ? kButtons - 1 : n - 1; }
  void Hide(int32_t status);

  std::string message_, caption_;
  std::array<std::string, kButtons> buttons_;
  std::array<bool, kButtons> shown_{true, true, false, false};
  int32_t status_ = kOpen;
  bool visible_ = false;
  TBoxView* view_ = nullptr;
};

// The program's two boxes (the kernel classes' natives act on these).
TInputBox& MainInputBox();
TSelectBox& MainSelectBox();

}  // namespace belno::ui
