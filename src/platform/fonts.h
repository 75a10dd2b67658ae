// Finding font files through fontconfig.
#pragma once

#include <string>

namespace belno::platform {

// The file of the installed font that best matches `pattern` (a fontconfig name
// such as "sans-serif" or "IPAGothic"); empty when none can be found.
std::string FindFontFile(const std::string& pattern);

}  // namespace belno::platform
