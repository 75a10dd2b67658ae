/*
 * Maps a byte offset in a class source to a 1-based line: SourceLineOf rereads the file and
 * rebuilds the text the compiler saw, then LineOfOffset counts the line feeds before the offset.
 */
#include "host/source_lines.h"

#include <algorithm>

#include "base/text_file.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace belno {

int LineOfOffset(std::string_view text, int32_t offset) {
  const size_t end = std::min(text.size(), static_cast<size_t>(std::max(offset, 0)));
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + end, '\n'));
}

int SourceLineOf(const std::string& file, int32_t offset) {
  std::string raw;
  if (file.empty() || !platform::ReadWholeFile(file, raw)) return 0;
  // The same line breaks and encoding as the text the compiler read.
  std::string text;
  try {
    text = SourceText(platform::WithCrLf(raw), file);
  } catch (const std::exception&) {
    return 0;
  }
  return LineOfOffset(text, offset);
}

}  // namespace belno
