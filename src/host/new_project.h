// `belno new DIR`: a project skeleton that plays at once.
#pragma once

#include <string>

namespace belno {

// Writes the skeleton into DIR, which must not exist yet. Returns the exit code:
// 0, 1 when DIR exists or cannot be written (said on stderr).
int NewProjectCommand(const std::string& dir);

}  // namespace belno
