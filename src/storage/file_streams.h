// The text-file streams of the script file natives: buffered streams made directly on a
// file, without the accessible-file header.
#pragma once

#include <optional>
#include <string>

#include "storage/buffered_stream.h"

namespace belno::storage {

class TFileReader : public TBufferedInputStream {
 public:
  using TBufferedInputStream::TBufferedInputStream;
};

class TFileWriter : public TBufferedOutputStream {
 public:
  using TBufferedOutputStream::TBufferedOutputStream;
};

// The next line: bytes up to a line feed (consumed, not kept) or the end of the file, with
// every carriage return dropped wherever it stands. Nothing when not a single byte was
// left; an empty line is an empty text.
std::optional<std::string> ReadLine(TBufferedInputStream& in);

}  // namespace belno::storage
