/*
 * Implements the two boxes' state machines and their single instances. Open sets the texts and,
 * only from the hidden state, shows the box with status 0. Every answer goes through Hide, which
 * records the status once and tells the view, so an answer given while hidden changes nothing.
 */
#include "ui/dialog_boxes.h"

#include "platform/text.h"

namespace belno::ui {

TInputBox::TInputBox()
    : caption_(SJ("入力")), prompt_(SJ("文字を入力してください：")) {}

void TInputBox::Open(const std::optional<std::string>& caption,
                     const std::optional<std::string>& prompt,
                     const std::optional<std::string>& text) {
  if (caption) caption_ = *caption;
  if (prompt) prompt_ = *prompt;
  if (text) text_ = *text;
  if (!visible_) {
    visible_ = true;
    status_ = kOpen;
  }
  if (view_) view_->ShowBox();
}

void TInputBox::Hide(int32_t status) {
  if (!visible_) return;
  visible_ = false;
  status_ = status;
  if (view_) view_->HideBox();
}

void TInputBox::PressOk() {
  Hide(kOk);
}

void TInputBox::PressCancel() {
  Hide(kCancelled);
}

void TInputBox::Close() {
  Hide(kCancelled);
}

// Only the first two buttons get default captions; the other two start hidden.
TSelectBox::TSelectBox() : caption_(SJ("確認")), buttons_{SJ("はい(&Y)"), SJ("いいえ(&N)"), "", ""} {}

void TSelectBox::Open(const std::string& message, const std::string& caption,
                      const std::array<std::string, kButtons>& buttons) {
  message_ = message;
  caption_ = caption;
  buttons_ = buttons;
  // shown_[0] and shown_[1] are never changed, so buttons 1 and 2 can always be pressed.
  shown_[2] = buttons_[2] != "null";
  shown_[3] = buttons_[3] != "null";
  if (!visible_) {
    visible_ = true;
    status_ = kOpen;
  }
  if (view_) view_->ShowBox();
}

void TSelectBox::Hide(int32_t status) {
  if (!visible_) return;
  visible_ = false;
  status_ = status;
  if (view_) view_->HideBox();
}

void TSelectBox::Press(int n) {
  // A hidden or out-of-range button is ignored and the box stays open.
  if (ButtonVisible(n)) Hide(n);
}

void TSelectBox::Close() {
  Hide(kClosed);
}

TInputBox& MainInputBox() {
  static TInputBox box;
  return box;
}

TSelectBox& MainSelectBox() {
  static TSelectBox box;
  return box;
}

}  // namespace belno::ui
