// `belno compile FILE`: compiles a class source on its own and prints its code listing.
#pragma once

#include <string>

namespace belno {

// Returns the process exit code: 0 compiled, 1 a syntax or compile error (printed on
// stderr with its byte offset), 2 the file could not be read.
int CompileCommand(const std::string& file);

}  // namespace belno
