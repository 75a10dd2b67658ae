// The text-file streams of the script file natives: buffered streams made directly on a
// file, without the accessible-file header.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/atomic_file.h"

#include "storage/buffered_stream.h"

namespace belno::storage {

class TFileReader : public TBufferedInputStream {
 public:
  using TBufferedInputStream::TBufferedInputStream;
};

// Writes into a temporary file beside its target, which it replaces when closed: a game
// that fails to write (a full disk) or ends half-way keeps the file it had.
class TFileWriter : public TBufferedOutputStream {
 public:
  // `file` is open (platform::ConfinedDir::OpenAtomic).
  explicit TFileWriter(std::unique_ptr<platform::TAtomicFile> file);
  ~TFileWriter() override;  // closes, as Close does; errors are dropped

  // Flush, then put the file in place. Throws EStreamError when a byte did not reach the
  // disk; the target is then as it was.
  void Close() override;

 private:
  std::unique_ptr<platform::TAtomicFile> file_;
};

// The next line: bytes up to a line feed (consumed, not kept) or the end of the file, with
// every carriage return dropped wherever it stands. Nothing when not a single byte was
// left; an empty line is an empty text.
std::optional<std::string> ReadLine(TBufferedInputStream& in);

}  // namespace belno::storage
