// The primitive fields of class files: 32-bit little-endian integers, strings written
// as length + 1 followed by the bytes and a zero byte, and string lists written as a
// count followed by the strings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace belno {

class TClassFileWriter {
 public:
  void WriteInt(int32_t value);
  void WriteString(const std::string& text);
  void WriteStringList(const std::vector<std::string>& list);
  void WriteBytes(const void* data, size_t size);
  const std::string& Bytes() const { return bytes_; }
  // The bytes handed over (the writer is empty afterwards): a large class is not copied.
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reading past the end, or a length that cannot be right, raises std::runtime_error:
// a truncated or damaged file is then compiled from source instead. Strings must end in
// their zero byte and hold no other (no name or text of a class file contains one).
class TClassFileReader {
 public:
  explicit TClassFileReader(std::string bytes) : bytes_(std::move(bytes)), end_(bytes_.size()) {}
  int32_t ReadInt();
  std::string ReadString();
  std::vector<std::string> ReadStringList();
  void ReadBytes(void* out, size_t size);
  // A count read from the file that announces items of at least `minItemBytes` bytes
  // each: raises when it is negative or more than the bytes left could hold.
  int32_t ReadCount(size_t minItemBytes);
  bool AtEnd() const { return pos_ == end_; }
  size_t Remaining() const { return end_ - pos_; }
  // Reading stops `size` bytes before the current end (a trailer read separately).
  void ExcludeTail(size_t size);

 private:
  size_t Need(size_t size);
  std::string bytes_;
  size_t pos_ = 0;
  size_t end_;
};

}  // namespace belno
