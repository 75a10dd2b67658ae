// Compiled code: the instruction words of a method body or a class's main code.
//
// The words live in the low arena so that a code position, like every other record an
// instruction word can name, fits in 32 bits. The compiler extends the record with the
// symbol information that relinks operands and maps code positions to source offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/low_memory.h"

namespace belno {

class TRTTI;
class TClassFileWriter;
class TClassFileReader;

class TCompiledInfo {
 public:
  TCompiledInfo() = default;
  virtual ~TCompiledInfo() = default;
  TCompiledInfo(const TCompiledInfo&) = delete;
  TCompiledInfo& operator=(const TCompiledInfo&) = delete;

  // The class-file record: symbol elements, source points, then the code bytes. This
  // record carries no symbol information of its own, so it writes none and skips what
  // it reads.
  virtual void WriteTo(TClassFileWriter& file) const;
  virtual void ReadFrom(TClassFileReader& file);

  int32_t Size() const { return static_cast<int32_t>(Code.size() * sizeof(uint32_t)); }

  std::vector<uint32_t, LowAllocator<uint32_t>> Code;
  TRTTI* Class = nullptr;  // the class the code belongs to
};

}  // namespace belno
