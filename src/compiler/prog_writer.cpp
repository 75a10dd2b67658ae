/*
 * TProgWriter assembles code for one class into a growable byte buffer of little-endian 32-bit
 * words: each Emit method writes an opcode word through Op and then its operand words, and symbol
 * entries are recorded against the current position just before the instruction. Forward jumps are
 * written with a zero displacement and later rewritten by PatchJump, which seeks back over the
 * 8-byte jump and then returns to the end. Positions handed to PatchJump are byte offsets into the
 * buffer. Finish hands over the word-aligned code and symbols and resets the writer for another
 * use.
 */
#include "compiler/prog_writer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "vm/functions.h"
#include "vm/opcodes.h"
#include "vm/resource_paths.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {

// EmitPushValue copies the value record's raw bytes into words, and Finish copies the byte buffer
// straight into code words; both give the VM the intended words only when bytes written low-first
// are the host's own order.
static_assert(std::endian::native == std::endian::little, "code words are little-endian");

TProgWriter::TProgWriter(TRTTI* cls) : buffer_(kInitialCapacity, 0), class_(cls) {}

void TProgWriter::Seek(int32_t pos) {
  if (pos < 0) throw std::out_of_range("code position before the start");
  pos_ = pos;
}

void TProgWriter::AddSymbol(int32_t kind, const std::string& text) {
  // The entry is tied to pos_ as it is now, so callers add it before Op to make it point at the
  // instruction's opcode word.
  symbols_.AddSymInfo(kind, pos_, text);
}

void TProgWriter::Byte(uint8_t b) {
  // The buffer doubles until pos_ fits; only bytes up to end_ are copied, and the new space is
  // zero. The size check throws before a doubling could pass INT32_MAX.
  while (pos_ >= Capacity()) {
    if (Capacity() > INT32_MAX / 2) throw std::length_error("compiled code too large");
    std::vector<uint8_t> bigger(buffer_.size() * 2, 0);
    std::memcpy(bigger.data(), buffer_.data(), static_cast<size_t>(end_));
    buffer_.swap(bigger);
  }
  buffer_[static_cast<size_t>(pos_)] = b;
  ++pos_;
  // end_ is the furthest byte ever written, so rewriting a patched jump behind the end never
  // shortens the code.
  if (pos_ > end_) end_ = pos_;
  ++bytesWritten_;
}

void TProgWriter::Word(uint32_t w) {
  Byte(static_cast<uint8_t>(w));
  Byte(static_cast<uint8_t>(w >> 8));
  Byte(static_cast<uint8_t>(w >> 16));
  Byte(static_cast<uint8_t>(w >> 24));
}

void TProgWriter::Op(uint32_t opcode) {
  // Counts every Op call, including the opcode PatchJump writes again.
  ++instrCount_;
  Word(opcode);
}

// --- Values --------------------------------------------------------------------------

void TProgWriter::EmitPop() {
  Op(Op_Pop);
}

void TProgWriter::EmitPushInt(int32_t n) {
  EmitPushValue(TValue::Int(n), "");
}

void TProgWriter::EmitPushFloat(float x) {
  EmitPushValue(TValue::Float(x), "");
}

void TProgWriter::EmitPushValue(const TValue& v, const std::string& name) {
  // Object-tagged values cannot be pushed as constants and raise std::runtime_error.
  if (v.tag == vkObject) throw std::runtime_error("WritePush Error");
  AddSymbol(Op_Push, name);
  // The value record as it lies in memory: tag word (tag and spare bytes), payload.
  uint32_t words[2];
  // The record must be exactly two words: tag word, then payload.
  static_assert(sizeof(words) == sizeof(TValue));
  std::memcpy(words, &v, sizeof(v));
  Op(Op_Push);
  Word(words[0]);
  Word(words[1]);
}

void TProgWriter::EmitPushString(std::string_view s) {
  // The limit leaves room for padding so the padded length still fits a signed 32-bit count; the
  // padding bytes after the text are written as zero.
  if (s.size() > static_cast<size_t>(INT32_MAX) - 8) throw std::length_error("string too long");
  uint32_t padded = PaddedStringLength(static_cast<uint32_t>(s.size()));
  Op(Op_PushString);
  Word(padded);
  for (char c : s) Byte(static_cast<uint8_t>(c));
  for (uint32_t i = static_cast<uint32_t>(s.size()); i < padded; ++i) Byte(0);
}

void TProgWriter::EmitPushThis() {
  Op(Op_PushThis);
}

void TProgWriter::EmitSMemberValPtr(int32_t slot, const std::string& name) {
  AddSymbol(Op_SMemberValPtr, name);
  Op(Op_SMemberValPtr);
  Word(static_cast<uint32_t>(slot));
}

void TProgWriter::EmitDMemberValPtr(const std::string& name) {
  AddSymbol(Op_DMemberValPtr, name);
  Op(Op_DMemberValPtr);
  Word(static_cast<uint32_t>(InternSymbol(name)));
  Word(0);  // lookup cache
}

void TProgWriter::EmitLocalValPtr(int32_t i) {
  Op(Op_LocalValPtr);
  Word(static_cast<uint32_t>(i));
}

void TProgWriter::EmitArgValPtr(int32_t i) {
  Op(Op_ArgValPtr);
  Word(static_cast<uint32_t>(i));
}

// --- Calls ---------------------------------------------------------------------------

void TProgWriter::EmitDCall(const std::string& name, int32_t n) {
  AddSymbol(Op_DCall, name);
  Op(Op_DCall);
  Word(static_cast<uint32_t>(n));
  Word(static_cast<uint32_t>(InternSymbol(name)));
  Word(0);  // lookup cache
}

void TProgWriter::EmitSCall(int32_t index, int32_t n, const std::string& name) {
  AddSymbol(Op_SCall, name);
  Op(Op_SCall);
  Word(static_cast<uint32_t>(n));
  Word(static_cast<uint32_t>(index));
}

void TProgWriter::EmitSuperCall(TFunction* fn, int32_t n, const std::string& name) {
  AddSymbol(Op_SuperCall, name);
  Op(Op_SuperCall);
  Word(static_cast<uint32_t>(n));
  Word(LowAddress(fn));
}

void TProgWriter::EmitNativeCall(TFunction* fn, int32_t n, const std::string& name) {
  AddSymbol(Op_NativeCall, name);
  Op(Op_NativeCall);
  Word(static_cast<uint32_t>(n));
  Word(LowAddress(fn));
}

void TProgWriter::EmitConstructor(TRTTI* cls, int32_t n) {
  AddSymbol(Op_Constructor, FullPath(cls));
  Op(Op_Constructor);
  Word(static_cast<uint32_t>(n));
  Word(LowAddress(cls));
}

void TProgWriter::EmitIs(TRTTI* cls) {
  AddSymbol(Op_Is, FullPath(cls));
  Op(Op_Is);
  Word(LowAddress(cls));
}

// --- Operators -----------------------------------------------------------------------

void TProgWriter::EmitOperator(std::string_view text) {
  // Exact, case-sensitive match; any other text raises std::invalid_argument. "++" and "--" are
  // absent, which is why G_IncEx emits "+=" or "-=".
  static const struct {
    std::string_view text;
    Opcode op;
  } kOperators[] = {
      {"!=", Op_NEQ}, {"%", Op_Mod},       {"&&", Op_And}, {"*", Op_Mul},
      {"+", Op_Add},  {"+=", Op_AddSubst}, {"-", Op_Sub},  {"-=", Op_SubSubst},
      {"/", Op_Div},  {"<", Op_LT},        {"<=", Op_LTE}, {"=", Op_Subst},
      {"==", Op_EQ},  {">", Op_GT},        {">=", Op_GTE}, {"||", Op_Or},
  };
  for (const auto& o : kOperators) {
    if (o.text == text) {
      Op(o.op);
      return;
    }
  }
  throw std::invalid_argument("no instruction for the operator " + std::string(text));
}

void TProgWriter::EmitNot() {
  Op(Op_Not);
}
void TProgWriter::EmitNeg() {
  Op(Op_Neg);
}
void TProgWriter::EmitDeref() {
  Op(Op_Deref);
}
void TProgWriter::EmitRet() {
  Op(Op_Ret);
}
void TProgWriter::EmitHalt() {
  Op(Op_Halt);
}
void TProgWriter::EmitInitForIn() {
  Op(Op_InitForIn);
}
void TProgWriter::EmitClearForIn() {
  Op(Op_ClearForIn);
}

// --- Jumps ---------------------------------------------------------------------------

void TProgWriter::JumpOp(uint32_t opcode, int32_t d) {
  // Every jump is 8 bytes, an opcode word and a signed displacement word; PatchJump relies on this
  // size.
  Op(opcode);
  Word(static_cast<uint32_t>(d));
}

void TProgWriter::EmitJump(int32_t d) {
  JumpOp(Op_Jump, d);
}
void TProgWriter::EmitJumpZero(int32_t d) {
  JumpOp(Op_JumpZero, d);
}
void TProgWriter::EmitJumpAnd(int32_t d) {
  JumpOp(Op_Jump_And, d);
}
void TProgWriter::EmitJumpOr(int32_t d) {
  JumpOp(Op_Jump_Or, d);
}
void TProgWriter::EmitDoForIn(int32_t d) {
  JumpOp(Op_DoForIn, d);
}

void TProgWriter::PatchJump(int32_t jumpPos, int32_t target) {
  // The jump must already be fully written. Its own opcode is read back so the same kind of jump
  // is rewritten. The displacement is relative to the jump's start: a jump at 40 patched to 96
  // stores 56.
  if (jumpPos < 0 || jumpPos + 8 > end_) throw std::out_of_range("no jump to patch there");
  const uint8_t* b = buffer_.data() + jumpPos;
  uint32_t opcode = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  Seek(jumpPos);
  JumpOp(opcode, target - jumpPos);
  // Without this, the next emit would overwrite the code that follows the jump.
  SeekEnd();
}

void TProgWriter::RecordPoint(TRTTI*, int32_t offset) {
  // The class is ignored; the source offset is stored as decimal text.
  symbols_.AddSymInfo(Op_Point, pos_, std::to_string(offset));
}

std::unique_ptr<TCompiledInfo> TProgWriter::Finish() {
  auto info = std::make_unique<TCompiledInfo>();
  info->Class = class_;
  // Rounds up to whole words: end_ 10 gives 3 words, with the last two bytes zero.
  info->Code.assign(static_cast<size_t>((end_ + 3) / 4), 0);
  // The words were written little-endian, which is the host's order.
  if (end_ > 0) std::memcpy(info->Code.data(), buffer_.data(), static_cast<size_t>(end_));
  info->Symbols = std::move(symbols_);
  // Clearing after the move ensures the next piece of code starts with no symbols.
  symbols_.Clear();
  buffer_.assign(kInitialCapacity, 0);
  pos_ = end_ = 0;
  return info;
}

}  // namespace belno
