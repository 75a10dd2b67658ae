// Modal message boxes.
//
// On a display a box is shown through SDL and waits for the user. Without one
// (--headless, or no display could be opened) the text goes to stderr as one
// line "belno: " + text and the call returns at once as if OK had been pressed:
// nothing ever waits for a person in tests or CI.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace belno::platform {

// `sjisText` is a system text (Shift-JIS); it is shown as UTF-8.
void ShowMessageBox(std::string_view sjisText);

// Headless: message boxes print instead of waiting.
void SetMessageBoxesHeadless(bool headless);
bool MessageBoxesHeadless();

// Tests may capture every message box text (Shift-JIS) instead of printing it.
// Passing an empty function restores the normal behaviour.
void SetMessageBoxSink(std::function<void(const std::string&)> sink);

}  // namespace belno::platform
