#include "vm/compiled_info.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/text.h"
#include "vm/class_file_stream.h"
#include "vm/opcodes.h"
#include "vm/resource_paths.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {

void TCompiledInfo::WriteTo(TClassFileWriter& file) const {
  const auto& elements = Symbols.Elements();
  file.WriteInt(static_cast<int32_t>(elements.size()));
  for (const TCInfoElem& e : elements) {
    file.WriteInt(e.Kind);
    file.WriteString(e.Text);
    file.WriteInt(static_cast<int32_t>(e.Positions.size()));
    for (int32_t p : e.Positions) file.WriteInt(p);
  }
  const auto& points = Symbols.Points();
  file.WriteInt(static_cast<int32_t>(points.size()));
  for (const TSourcePoint& p : points) {
    file.WriteString(p.Offset);
    file.WriteInt(p.Position);
  }
  file.WriteInt(Size());
  file.WriteBytes(Code.data(), Code.size() * sizeof(uint32_t));
}

void TCompiledInfo::ReadFrom(TClassFileReader& file) {
  TSymInfoList symbols;
  // Counts are checked against the bytes left before anything is allocated for them:
  // an element takes at least 13 bytes, a position 4, a point 9.
  int32_t elements = file.ReadCount(13);
  for (int32_t i = 0; i < elements; ++i) {
    int32_t kind = file.ReadInt();
    if (kind == Op_Point) throw std::runtime_error("class file holds a point among the symbols");
    std::string text = file.ReadString();
    int32_t positions = file.ReadCount(4);
    for (int32_t p = 0; p < positions; ++p) symbols.AddSymInfo(kind, file.ReadInt(), text);
  }
  int32_t points = file.ReadCount(9);
  for (int32_t i = 0; i < points; ++i) {
    std::string offset = file.ReadString();
    symbols.AddSymInfo(Op_Point, file.ReadInt(), offset);
  }
  int32_t size = file.ReadCount(1);
  if (size % 4 != 0) throw std::runtime_error("class file holds a bad code size");
  std::vector<uint32_t, LowAllocator<uint32_t>> code(static_cast<size_t>(size / 4), 0);
  file.ReadBytes(code.data(), static_cast<size_t>(size));
  Code.swap(code);
  Symbols = std::move(symbols);
}

int32_t TCompiledInfo::SourceOffsetBefore(int32_t codeOffset) const {
  const auto& points = Symbols.Points();
  // Points are in code order: the last one strictly before the offset.
  auto it =
      std::lower_bound(points.begin(), points.end(), codeOffset,
                       [](const TSourcePoint& p, int32_t offset) { return p.Position < offset; });
  if (it == points.begin()) return -1;
  --it;
  try {
    return std::stoi(it->Offset);
  } catch (const std::exception&) {
    return -1;
  }
}

std::string TCompiledInfo::SourcePosition(int32_t codeOffset) const {
  if (!Class) return "none";
  const auto& points = Symbols.Points();
  auto it =
      std::lower_bound(points.begin(), points.end(), codeOffset,
                       [](const TSourcePoint& p, int32_t offset) { return p.Position < offset; });
  if (it == points.begin()) return "none";
  --it;
  return FullPath(Class) + "," + it->Offset;
}

std::string TCompiledInfo::SourcePosition(const uint32_t* ip) const {
  ptrdiff_t words = ip - Code.data();
  return SourcePosition(static_cast<int32_t>(words * 4));
}

namespace {

[[noreturn]] void NotFound(const std::string& prefix, const std::string& text) {
  throw std::runtime_error(prefix + text + SJ("が見つかりません"));
}

// The instruction at byte position `pos` must be one the element can name (fused forms
// keep their operands in place) and must lie wholly inside the code.
uint32_t* InstructionAt(std::vector<uint32_t, LowAllocator<uint32_t>>& code, int32_t pos,
                        int32_t kind, const TRTTI* cls) {
  auto damaged = [&]() {
    throw std::runtime_error(SJ("クラスファイル") + (cls ? cls->Name : std::string()) +
                             SJ("は壊れています。"));
  };
  if (pos < 0 || pos % 4 != 0 || static_cast<size_t>(pos / 4) >= code.size()) damaged();
  size_t at = static_cast<size_t>(pos / 4);
  uint32_t op = code[at];
  const uint32_t named = static_cast<uint32_t>(kind);
  bool ok = op == named;
  // A fused form that began as the named instruction, when that one has a linked operand.
  if (named < kOpcodeCount && FusedFrom(op) == named && HasLinkedOperand(named)) ok = true;
  if (!ok) damaged();
  uint32_t words = OpcodeWords(named);
  if (words == 0 || at + words > code.size()) damaged();
  return &code[at];
}

}  // namespace

void TCompiledInfo::Relink(TRTTI* cls, TFunction*) {
  Class = cls;
  for (const TCInfoElem& e : Symbols.Elements()) {
    const std::string& text = e.Text;
    for (int32_t pos : e.Positions) {
      if (e.Kind == Op_Push && text.empty()) break;  // plain constants need nothing
      uint32_t* ins = InstructionAt(Code, pos, e.Kind, cls);
      // The operands the name stands for, laid out as the instruction the element names
      // (a fused form keeps them in place).
      const OpcodeRow& row = OpcodeInfo(static_cast<uint32_t>(e.Kind));
      for (uint32_t k = 1; k <= row.operandCount; ++k) {
        switch (row.operands[k - 1]) {
          case Operand::Bits: {  // a global's value slot, as a reference constant
            TResource* r = ResourceRoot ? ResourceRoot->FindPath(text) : nullptr;
            TValue* slot = r ? r->ValueRef() : nullptr;
            if (!slot) NotFound(SJ("値"), text);
            TValue ref = TValue::Ref(slot);
            uint32_t words[2];
            static_assert(sizeof(words) == sizeof(TValue));
            std::memcpy(words, &ref, sizeof(ref));
            ins[k - 1] = words[0];  // the Tag word before
            ins[k] = words[1];
            break;
          }
          case Operand::Member:
            if (!cls) NotFound(SJ("変数"), text);
            ins[k] = static_cast<uint32_t>(cls->AddField(text));
            break;
          case Operand::Symbol:
            ins[k] = static_cast<uint32_t>(InternSymbol(text));
            break;
          case Operand::Cache:
            ins[k] = 0;
            break;
          case Operand::Method: {
            int32_t index = cls ? cls->MethodIndex(text) : -1;
            if (index < 0) NotFound(SJ("メソッド"), text);
            ins[k] = static_cast<uint32_t>(index);
            break;
          }
          case Operand::SuperMethod: {
            TRTTI* super = cls ? cls->SuperClass : nullptr;
            TFunction* fn = nullptr;
            if (super) {
              if (text == "constructor") {
                fn = super->ConstructorMethod();
              } else if (text == "destructor") {
                fn = super->DestructorMethod();
              } else {
                fn = super->FindMethod(text);
              }
            }
            // Only script functions are called this way.
            if (!dynamic_cast<TNormalFunction*>(fn)) NotFound(SJ("メソッドsuper."), text);
            ins[k] = LowAddress(fn);
            break;
          }
          case Operand::Native: {
            TFunction* fn = cls ? cls->FindMethod(text) : nullptr;
            if (!dynamic_cast<TNativeFunction*>(fn)) NotFound(SJ("nativeメソッド"), text);
            ins[k] = LowAddress(fn);
            break;
          }
          case Operand::Class: {
            TResource* r = ResourceRoot ? ResourceRoot->FindPath(text) : nullptr;
            auto* target = dynamic_cast<TRTTI*>(r);
            if (!target) NotFound(SJ("クラス"), text);
            ins[k] = LowAddress(target);
            break;
          }
          default:
            break;  // nothing of this run to look up
        }
      }
    }
  }
}

}  // namespace belno
