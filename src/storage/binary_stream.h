// In-memory byte buffers that scripts fill with 32-bit integers and read them back from
// (packed as Base64 text in between, storage/base64.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace belno::storage {

// A growing output buffer. It starts with room for 128 bytes; appending at full capacity
// grows it to 2 x capacity + 1 (128, 257, 515, ...), copying the contents over.
class TBinaryOutputStream {
 public:
  static constexpr size_t kInitialCapacity = 128;

  TBinaryOutputStream();

  // Throws std::length_error when the buffer cannot grow any further.
  void WriteByte(uint8_t b);
  // Four bytes, least significant first.
  void WriteInt(int32_t n);

  size_t Length() const { return length_; }
  size_t Capacity() const { return capacity_; }
  std::string_view Bytes() const { return {data_.get(), length_}; }

 private:
  void Grow();

  std::unique_ptr<char[]> data_;
  size_t length_ = 0;
  size_t capacity_ = 0;
};

// A byte buffer read from the start, four bytes at a time.
class TBinaryInputStream {
 public:
  explicit TBinaryInputStream(std::string bytes) : data_(std::move(bytes)) {}

  // The next four bytes as a little-endian signed integer. A byte past the end reads as
  // 0 and the position never moves past the end, so an exhausted buffer keeps giving 0.
  int32_t ReadInt();

  size_t Position() const { return pos_; }
  size_t Length() const { return data_.size(); }

 private:
  std::string data_;
  size_t pos_ = 0;
};

}  // namespace belno::storage
