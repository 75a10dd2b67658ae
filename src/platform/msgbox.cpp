#include "platform/msgbox.h"

#include <SDL.h>

#include "platform/message_text.h"
#include "platform/text.h"

namespace belno::platform {
namespace {
bool headless = true;  // until a display has been opened, never block
std::function<void(const std::string&)> sink;
}  // namespace

void SetMessageBoxesHeadless(bool h) {
  headless = h;
}
bool MessageBoxesHeadless() {
  return headless;
}
void SetMessageBoxSink(std::function<void(const std::string&)> s) {
  sink = std::move(s);
}

void ShowMessageBox(std::string_view sjisText) {
  if (sink) {
    sink(std::string(sjisText));
    return;
  }
  // A line of a box keeps a bounded part of what a file or script put into it.
  const std::string utf8 = CutLines(SjisToUtf8(sjisText));
  if (!headless) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Belno System", utf8.c_str(),
                                 nullptr) == 0)
      return;
  }
  // Every line of a text of several lines carries the prefix.
  PrintMessage(utf8);
}

}  // namespace belno::platform
