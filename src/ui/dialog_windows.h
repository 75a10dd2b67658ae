// The input box and the selection box on the screen: ImGui windows over the boxes'
// state machines. Enter presses the default button, Escape the cancel button, Tab moves
// between the controls; text typed through an input method arrives as SDL text input.
#pragma once

#include <memory>

namespace belno::ui {

class TInputBox;
class TSelectBox;

// Connects the two boxes to windows of their own (call with a display, after SDL's
// video is up); the returned object owns them and disconnects on destruction.
class TDialogWindows {
 public:
  TDialogWindows(TInputBox& input, TSelectBox& select);
  ~TDialogWindows();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace belno::ui
