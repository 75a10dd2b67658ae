#include "platform/msgbox.h"

#include <SDL.h>

#include <cstdio>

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
  std::string utf8 = SjisToUtf8(sjisText);
  if (!headless) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Belno System", utf8.c_str(),
                                 nullptr) == 0)
      return;
  }
  // Every line of a text of several lines carries the prefix.
  size_t start = 0;
  do {
    const size_t end = utf8.find('\n', start);
    const std::string line = utf8.substr(start, end == std::string::npos ? end : end - start);
    std::fprintf(stderr, "belno: %s\n", line.c_str());
    start = end == std::string::npos ? end : end + 1;
  } while (start != std::string::npos);
  std::fflush(stderr);
}

}  // namespace belno::platform
