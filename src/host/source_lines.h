// Turning a byte offset in a class source into a line number, for messages on a
// terminal. Offsets count bytes of the text as the compiler saw it: lines ending in
// CR LF, converted to Shift-JIS when the file was written in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace belno {

// The 1-based line holding byte `offset` of `text`; offsets past the end give the last
// line.
int LineOfOffset(std::string_view text, int32_t offset);

// LineOfOffset in the file at the internal path `file`; 0 when it cannot be read.
int SourceLineOf(const std::string& file, int32_t offset);

}  // namespace belno
