// The primitive fields of class files: 32-bit little-endian integers, strings written
// as length + 1 followed by the bytes and a zero byte, and string lists written as a
// count followed by the strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belno {

class TClassFileWriter {
 public:
  void WriteInt(int32_t value);
  void WriteString(const std::string& text);
  void WriteStringList(const std::vector<std::string>& list);
  void WriteBytes(const void* data, size_t size);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Reading past the end, or a length that cannot be right, raises std::runtime_error:
// a truncated or damaged file is then compiled from source instead.
class TClassFileReader {
 public:
  explicit TClassFileReader(std::string bytes) : bytes_(std::move(bytes)) {}
  int32_t ReadInt();
  std::string ReadString();
  std::vector<std::string> ReadStringList();
  void ReadBytes(void* out, size_t size);
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  size_t Need(size_t size);
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace belno
