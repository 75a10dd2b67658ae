// File streams with a 4096-byte buffer: byte-wise reading and writing by scripts costs one
// file-system call per 4096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace belno::storage {

class TBufferedStream {
 public:
  static constexpr int kBufferSize = 4096;

  // Takes ownership of `stream` (may be null: the stream is then closed from the start).
  // The stdio buffer is switched off so that the buffer here is the only one.
  explicit TBufferedStream(FILE* stream);
  virtual ~TBufferedStream();
  TBufferedStream(const TBufferedStream&) = delete;
  TBufferedStream& operator=(const TBufferedStream&) = delete;

  // Closes the file; the stream is nil afterwards. Throws EStreamError when closing fails.
  virtual void Close();

  bool IsOpen() const { return stream_ != nullptr; }
  int32_t Pos() const { return pos_; }

 protected:
  // Closes the file (the stream is nil afterwards); false, with errno set, when the
  // system reported an error while closing.
  bool CloseFile();

  FILE* stream_;
  int32_t pos_ = 0;
  unsigned char buffer_[kBufferSize];
};

// Pos counts the bytes waiting in the buffer.
class TBufferedOutputStream : public TBufferedStream {
 public:
  explicit TBufferedOutputStream(FILE* stream) : TBufferedStream(stream) {}
  // Flushes and closes; errors cannot be reported from here and are dropped (call Close
  // to see them).
  ~TBufferedOutputStream() override;

  // Appends n bytes, flushing whenever the buffer is full. Nothing when closed.
  void Write(const void* bytes, size_t n);
  // Writes the waiting bytes to the file. Throws EStreamError when they do not all get
  // there (the bytes are dropped from the buffer either way).
  void Flush();
  // Flush, then close the file; the file is closed even when flushing fails.
  void Close() override;
};

// Pos is the read position in the buffer, Avail the number of bytes left in it.
class TBufferedInputStream : public TBufferedStream {
 public:
  // Fills the buffer at once.
  explicit TBufferedInputStream(FILE* stream);

  // Refills the buffer from the file (up to 4096 bytes). Throws EStreamError on a read
  // error, which must not pass for the end of the file.
  void Fill();
  bool Eof() const { return avail_ < 1; }
  // Copies up to n bytes to dst and returns how many were copied; 0 when closed or at
  // the end. Bytes before the end are consumed even when fewer than n were left.
  int32_t Read(void* dst, int32_t n);
  int32_t Avail() const { return avail_; }

 private:
  int32_t avail_ = 0;
};

}  // namespace belno::storage
