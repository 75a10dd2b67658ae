#include "storage/file_streams.h"

namespace belno::storage {

std::optional<std::string> ReadLine(TBufferedInputStream& in) {
  std::string line;
  bool any = false;
  unsigned char b;
  while (in.Read(&b, 1) == 1) {
    any = true;
    if (b == '\n') break;
    if (b != '\r') line += static_cast<char>(b);
  }
  if (!any) return std::nullopt;
  return line;
}

}  // namespace belno::storage
