/*
 * Implements the growing write buffer and the reading cursor; both lay integers out as four
 * little-endian bytes.
 */
#include "storage/binary_stream.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace belno::storage {

TBinaryOutputStream::TBinaryOutputStream()
    : data_(new char[kInitialCapacity]), capacity_(kInitialCapacity) {}

void TBinaryOutputStream::Grow() {
  // Scripts can write without bound; stop well before the size arithmetic could wrap.
  constexpr size_t kMaxCapacity = std::numeric_limits<int32_t>::max();
  // Capacity never exceeds INT32_MAX: 1073741823 is the largest capacity that still grows, to
  // 2147483647.
  if (capacity_ > (kMaxCapacity - 1) / 2) throw std::length_error("BinWriter: buffer too large");
  size_t grown = capacity_ * 2 + 1;
  std::unique_ptr<char[]> bigger(new char[grown]);
  // Only the length_ bytes in use are copied; the old array is freed when data_ takes the bigger
  // one.
  std::memcpy(bigger.get(), data_.get(), length_);
  data_ = std::move(bigger);
  capacity_ = grown;
}

void TBinaryOutputStream::WriteByte(uint8_t b) {
  if (length_ == capacity_) Grow();
  data_[length_++] = static_cast<char>(b);
}

void TBinaryOutputStream::WriteInt(int32_t n) {
  uint32_t u = static_cast<uint32_t>(n);
  // Shifting by 8*i takes the bytes least significant first, so -2 (0xFFFFFFFE) writes FE FF FF
  // FF.
  for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(u >> (8 * i)));
}

int32_t TBinaryInputStream::ReadInt() {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t b = 0;
    // pos_ moves only over a real byte, so missing bytes read as 0 and pos_ stops at the size.
    if (pos_ < data_.size()) b = static_cast<unsigned char>(data_[pos_++]);
    u |= b << (8 * i);
  }
  return static_cast<int32_t>(u);
}

}  // namespace belno::storage
