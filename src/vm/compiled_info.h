// Compiled code: the instruction words of a method body or a class's main code, with
// the symbol information that relinks them and maps code positions to source offsets.
//
// The words live in the low arena so that a code position, like every other record an
// instruction word can name, fits in 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/low_memory.h"
#include "vm/sym_info.h"

namespace belno {

class TRTTI;
class TFunction;
class TClassFileWriter;
class TClassFileReader;

class TCompiledInfo {
 public:
  TCompiledInfo() = default;
  virtual ~TCompiledInfo() = default;
  TCompiledInfo(const TCompiledInfo&) = delete;
  TCompiledInfo& operator=(const TCompiledInfo&) = delete;

  // The class-file record: symbol elements, source points, then the code bytes.
  virtual void WriteTo(TClassFileWriter& file) const;
  // Replaces symbols and code with the record read; raises std::runtime_error on a
  // record that is cut short or damaged.
  virtual void ReadFrom(TClassFileReader& file);

  int32_t Size() const { return static_cast<int32_t>(Code.size() * sizeof(uint32_t)); }

  // "none" when there is no class or no source point lies strictly before the
  // instruction at byte offset `codeOffset`; otherwise the class's dotted path from the
  // root, ",", and the source offset of the last such point.
  std::string SourcePosition(int32_t codeOffset) const;
  // The same for an instruction address inside Code.
  std::string SourcePosition(const uint32_t* ip) const;
  // The source offset of that point, or -1 when there is none.
  int32_t SourceOffsetBefore(int32_t codeOffset) const;

  // The debugger's listing of the symbol information.
  void Describe(std::vector<std::string>& lines) const { Symbols.Describe(lines); }

  // Makes code read from a class file executable in this run: Class := cls, then every
  // operand that names a run-time record, symbol or slot is looked up again by its
  // recorded text. `fn` is the method the code belongs to (none for main code). A name
  // that cannot be found raises std::runtime_error with the failure prefix, the name
  // and "が見つかりません"; a position that does not hold the instruction its element
  // names raises too (the code is damaged).
  void Relink(TRTTI* cls, TFunction* fn = nullptr);

  std::vector<uint32_t, LowAllocator<uint32_t>> Code;
  TSymInfoList Symbols;
  TRTTI* Class = nullptr;  // the class the code belongs to
};

}  // namespace belno
