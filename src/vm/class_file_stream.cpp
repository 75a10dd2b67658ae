/*
 * Writes and reads the class-file layout: little-endian 32-bit integers, strings as length + 1
 * then the bytes and a zero byte, string lists as a count then strings, and raw blocks. The writer
 * appends everything to one growing byte string. The reader moves a cursor `pos_` towards `end_`,
 * and every read goes through Need, which checks the bytes left before advancing. Counts are
 * checked against the bytes left before anything is reserved for them.
 */
#include "vm/class_file_stream.h"

#include <cstring>
#include <stdexcept>

namespace belno {

void TClassFileWriter::WriteInt(int32_t value) {
  // Converting to unsigned first makes the shifts well defined for negative values: -2 becomes
  // 0xFFFFFFFE and is written FE FF FF FF.
  uint32_t u = static_cast<uint32_t>(value);
  char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
               static_cast<char>(u >> 24)};
  bytes_.append(b, 4);
}

void TClassFileWriter::WriteString(const std::string& text) {
  // The length counts the zero byte, so "ab" is written as 3, 'a', 'b', 0.
  WriteInt(static_cast<int32_t>(text.size() + 1));
  bytes_ += text;
  bytes_.push_back('\0');
}

void TClassFileWriter::WriteStringList(const std::vector<std::string>& list) {
  WriteInt(static_cast<int32_t>(list.size()));
  for (const std::string& s : list) WriteString(s);
}

void TClassFileWriter::WriteBytes(const void* data, size_t size) {
  bytes_.append(static_cast<const char*>(data), size);
}

size_t TClassFileReader::Need(size_t size) {
  // Written as `size > end_ - pos_` rather than `pos_ + size > end_`, so a huge size cannot wrap
  // around and pass.
  if (size > end_ - pos_) throw std::runtime_error("class file ends early");
  size_t at = pos_;
  pos_ += size;
  return at;
}

int32_t TClassFileReader::ReadInt() {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes_.data() + Need(4));
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                              uint32_t(b[3]) << 24);
}

std::string TClassFileReader::ReadString() {
  int32_t n = ReadInt();
  // A length below 1 could not even hold the zero byte.
  if (n < 1) throw std::runtime_error("class file holds a bad string length");
  size_t at = Need(static_cast<size_t>(n));
  std::string text = bytes_.substr(at, static_cast<size_t>(n) - 1);
  if (bytes_[at + static_cast<size_t>(n) - 1] != '\0' || text.find('\0') != std::string::npos)
    throw std::runtime_error("class file holds a string without its end");
  return text;
}

std::vector<std::string> TClassFileReader::ReadStringList() {
  // Every string takes its length word and its zero byte.
  int32_t n = ReadCount(5);
  std::vector<std::string> list;
  // This reservation stays bounded because ReadCount has already capped `n` at Remaining() / 5.
  list.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) list.push_back(ReadString());
  return list;
}

int32_t TClassFileReader::ReadCount(size_t minItemBytes) {
  int32_t n = ReadInt();
  // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 20 bytes left
  // and 5-byte items, 4 is the largest count accepted. A `minItemBytes` of 0 checks only the sign.
  if (n < 0 || (minItemBytes > 0 && static_cast<size_t>(n) > Remaining() / minItemBytes))
    throw std::runtime_error("class file holds a bad count");
  return n;
}

void TClassFileReader::ExcludeTail(size_t size) {
  if (size > end_ - pos_) throw std::runtime_error("class file ends early");
  // Only `end_` moves; the buffer is untouched, so Remaining and AtEnd stop short of the tail.
  end_ -= size;
}

void TClassFileReader::ReadBytes(void* out, size_t size) {
  const size_t at = Need(size);
  // An empty block (a method with no code) may come with no buffer at all.
  if (size == 0) return;
  std::memcpy(out, bytes_.data() + at, size);
}

}  // namespace belno
