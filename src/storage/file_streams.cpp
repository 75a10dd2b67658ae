#include "storage/file_streams.h"

#include <cstring>

#include "storage/stream_error.h"

namespace belno::storage {

TFileWriter::TFileWriter(std::unique_ptr<platform::TAtomicFile> file)
    : TBufferedOutputStream(file->Stream()), file_(std::move(file)) {}

TFileWriter::~TFileWriter() {
  try {
    Close();
  } catch (const EStreamError&) {
    // A destructor cannot report; Close() is how callers learn of it.
  }
}

void TFileWriter::Close() {
  if (!stream_) return;
  try {
    Flush();
  } catch (...) {
    stream_ = nullptr;  // file_ owns the stream
    file_->Abandon();
    throw;
  }
  stream_ = nullptr;
  std::string error;
  if (!file_->Commit(error))
    throw EStreamError("Stream close error: " + std::string(std::strerror(file_->Error())));
}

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
