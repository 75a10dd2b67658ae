/*
 * Writes and reads the class-file record of compiled code. WriteTo writes zero symbol elements and
 * zero source points, then the byte size and the code words. ReadFrom skips whatever elements and
 * points the record holds, then loads the code.
 */
#include "compiler/compiled_info.h"

#include <stdexcept>

#include "compiler/class_file_stream.h"

namespace belno {

void TCompiledInfo::WriteTo(TClassFileWriter& file) const {
  file.WriteInt(0);  // symbol elements
  file.WriteInt(0);  // source points
  file.WriteInt(Size());
  file.WriteBytes(Code.data(), Code.size() * sizeof(uint32_t));
}

void TCompiledInfo::ReadFrom(TClassFileReader& file) {
  int32_t elements = file.ReadInt();
  for (int32_t i = 0; i < elements; ++i) {
    file.ReadInt();     // kind
    file.ReadString();  // text
    int32_t positions = file.ReadInt();
    for (int32_t p = 0; p < positions; ++p) file.ReadInt();
  }
  int32_t points = file.ReadInt();
  for (int32_t i = 0; i < points; ++i) {
    file.ReadString();  // source offset
    file.ReadInt();     // code position
  }
  int32_t size = file.ReadInt();
  // The size must be whole 32-bit words: 12 bytes gives 3 words, while 10 is refused.
  if (size < 0 || size % 4 != 0) throw std::runtime_error("class file holds a bad code size");
  Code.assign(static_cast<size_t>(size / 4), 0);
  file.ReadBytes(Code.data(), static_cast<size_t>(size));
}

}  // namespace belno
