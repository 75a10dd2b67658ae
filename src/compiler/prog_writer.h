// The program writer: appends instructions straight into one growing byte buffer.
//
// Code generation never builds instruction objects. Each Emit writes an instruction's
// 32-bit little-endian words at the current position; a forward jump is written with
// offset 0, and once its target is known the writer seeks back, writes the jump again
// with the final offset (same length) and returns to the end. Beside the code the
// writer records the symbol information of every operand that names something of this
// run, so the code can be relinked later and mapped back to source positions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vm/compiled_info.h"
#include "vm/sym_info.h"
#include "vm/value.h"

namespace belno {

class TRTTI;
class TFunction;

class TProgWriter {
 public:
  static constexpr int32_t kInitialCapacity = 256;

  explicit TProgWriter(TRTTI* cls);

  int32_t Tell() const { return pos_; }
  // Moves the write position; writing before End overwrites (patching).
  void Seek(int32_t pos);
  void SeekEnd() { pos_ = end_; }

  // Records that the instruction starting at the current position has the symbolic
  // operand `text`. Called before the instruction's words are written.
  void AddSymbol(int32_t kind, const std::string& text);

  // --- Instructions ---
  void EmitPop();
  void EmitPushInt(int32_t n);
  void EmitPushFloat(float x);
  // Raises std::runtime_error "WritePush Error" for an object: code holds no objects.
  void EmitPushValue(const TValue& v, const std::string& name);
  void EmitPushString(std::string_view s);
  void EmitPushThis();
  void EmitSMemberValPtr(int32_t slot, const std::string& name);
  void EmitDMemberValPtr(const std::string& name);
  void EmitLocalValPtr(int32_t i);
  void EmitArgValPtr(int32_t i);
  void EmitDCall(const std::string& name, int32_t n);
  void EmitSCall(int32_t index, int32_t n, const std::string& name);
  void EmitSuperCall(TFunction* fn, int32_t n, const std::string& name);
  void EmitNativeCall(TFunction* fn, int32_t n, const std::string& name);
  void EmitConstructor(TRTTI* cls, int32_t n);
  void EmitIs(TRTTI* cls);
  // "=", "+=", "-=", "+", "-", "*", "/", "%", "<", "<=", ">", ">=", "==", "!=", "&&", "||";
  // any other text raises std::invalid_argument.
  void EmitOperator(std::string_view text);
  void EmitNot();
  void EmitNeg();
  void EmitDeref();
  void EmitRet();
  void EmitHalt();
  void EmitInitForIn();
  void EmitClearForIn();
  // Jumps carry the byte offset from the jump's own position to the target.
  void EmitJump(int32_t d);
  void EmitJumpZero(int32_t d);
  void EmitJumpAnd(int32_t d);
  void EmitJumpOr(int32_t d);
  void EmitDoForIn(int32_t d);
  // Rewrites the jump at `jumpPos` (written with offset 0) to reach `target`, then
  // returns to the end.
  void PatchJump(int32_t jumpPos, int32_t target);

  // Writes nothing: from here on the code belongs to the statement at `offset`.
  void RecordPoint(TRTTI* cls, int32_t offset);

  // Hands the code (End bytes) and the symbol information over to a new record of
  // compiled code; the writer is empty afterwards.
  std::unique_ptr<TCompiledInfo> Finish();

  int32_t Capacity() const { return static_cast<int32_t>(buffer_.size()); }
  int32_t End() const { return end_; }
  const uint8_t* Buffer() const { return buffer_.data(); }
  int64_t BytesWritten() const { return bytesWritten_; }
  int64_t InstrCount() const { return instrCount_; }
  const TSymInfoList& Symbols() const { return symbols_; }
  TRTTI* Class() const { return class_; }

 private:
  void Byte(uint8_t b);
  void Word(uint32_t w);
  void Op(uint32_t opcode);  // an instruction's first word
  void JumpOp(uint32_t opcode, int32_t d);

  std::vector<uint8_t> buffer_;
  int32_t pos_ = 0;
  int32_t end_ = 0;
  int64_t bytesWritten_ = 0;
  int64_t instrCount_ = 0;
  TSymInfoList symbols_;
  TRTTI* class_;
};

}  // namespace belno
