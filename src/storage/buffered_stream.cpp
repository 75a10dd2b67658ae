/*
 * File streams that move bytes through a 4096-byte buffer of their own, with stdio's buffering
 * off. The base owns the FILE and closes it once. The output stream gathers bytes in buffer_ and
 * hands them to fwrite in blocks; the input stream refills buffer_ with fread and counts what is
 * left in avail_. Failures of fwrite, fread and fclose become EStreamError with the system's
 * message, and the file is closed when the output's final flush or the input's first fill throws.
 */
#include "storage/buffered_stream.h"

#include <cerrno>
#include <cstring>

#include "storage/stream_error.h"

namespace belno::storage {

TBufferedStream::TBufferedStream(FILE* stream) : stream_(stream) {
  // With _IONBF and a null buffer each fwrite and fread goes straight to the system, so the data
  // is buffered only once, here.
  if (stream_) std::setvbuf(stream_, nullptr, _IONBF, 0);
}

TBufferedStream::~TBufferedStream() {
  CloseFile();
}

bool TBufferedStream::CloseFile() {
  if (!stream_) return true;
  int rc = std::fclose(stream_);
  // Cleared whether or not fclose succeeded, so a second call returns true.
  stream_ = nullptr;
  return rc == 0;
}

void TBufferedStream::Close() {
  if (!CloseFile()) throw EStreamError("Stream close error: " + std::string(std::strerror(errno)));
}

TBufferedOutputStream::~TBufferedOutputStream() {
  try {
    Close();
  } catch (const EStreamError&) {
    // A destructor cannot report; Close() is how callers learn of it.
  }
}

void TBufferedOutputStream::Write(const void* bytes, size_t n) {
  if (!stream_) return;
  const unsigned char* src = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) {
    // Flushes only when the next byte would not fit, so a full buffer waits until one more byte
    // arrives.
    if (pos_ > kBufferSize - 1) Flush();
    buffer_[pos_++] = src[i];
  }
}

void TBufferedOutputStream::Flush() {
  if (!stream_) return;
  size_t want = static_cast<size_t>(pos_);
  // Reset before the write, so a failed write drops the bytes instead of retrying them.
  pos_ = 0;
  if (want == 0) return;
  if (std::fwrite(buffer_, 1, want, stream_) != want) {
    int err = errno;
    std::clearerr(stream_);
    throw EStreamError("Stream write error: " + std::string(std::strerror(err)));
  }
}

void TBufferedOutputStream::Close() {
  try {
    Flush();
  } catch (...) {
    CloseFile();  // the write error is the one worth reporting
    throw;
  }
  TBufferedStream::Close();
}

TBufferedInputStream::TBufferedInputStream(FILE* stream) : TBufferedStream(stream) {
  try {
    Fill();
  } catch (...) {
    CloseFile();
    throw;
  }
}

void TBufferedInputStream::Fill() {
  if (!stream_) return;
  size_t got = std::fread(buffer_, 1, kBufferSize, stream_);
  // A short count alone means the end of the file; only ferror makes it an error. avail_ and pos_
  // are zeroed so the stream reads as ended after the throw.
  if (got < static_cast<size_t>(kBufferSize) && std::ferror(stream_)) {
    int err = errno;
    std::clearerr(stream_);
    avail_ = 0;
    pos_ = 0;
    throw EStreamError("Stream read error: " + std::string(std::strerror(err)));
  }
  avail_ = static_cast<int32_t>(got);
  pos_ = 0;
}

int32_t TBufferedInputStream::Read(void* dst, int32_t n) {
  if (!stream_ || Eof()) return 0;
  unsigned char* out = static_cast<unsigned char*>(dst);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (pos_ > kBufferSize - 1) Fill();
    // avail_ drops to -1 when the bytes run out and Eof stays true; with 10 bytes left and n = 16,
    // 10 are copied and 10 is returned.
    if (--avail_ < 0) break;
    out[count++] = buffer_[pos_++];
  }
  // Refills as soon as the buffer is used up, so Eof reflects the file, not just the buffer,
  // before the next Read.
  if (pos_ > kBufferSize - 1) Fill();
  return count;
}

}  // namespace belno::storage
