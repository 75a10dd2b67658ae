#include "storage/file_streams.h"

#include "storage/stream_error.h"

namespace belno::storage {

// A line longer than any string a script may hold is refused as it is read, however
// large the file.
constexpr size_t kMaxLineBytes = size_t(64) << 20;

std::optional<std::string> ReadLine(TBufferedInputStream& in) {
  std::string line;
  bool any = false;
  unsigned char b;
  while (in.Read(&b, 1) == 1) {
    any = true;
    if (b == '\n') break;
    if (line.size() >= kMaxLineBytes) throw EStreamError("Stream read error: line longer than 64 MB");
    if (b != '\r') line += static_cast<char>(b);
  }
  if (!any) return std::nullopt;
  return line;
}

}  // namespace belno::storage
