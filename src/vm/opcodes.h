// The instruction set: one table that the writer, the printer, the peephole pass, the
// verifier of loaded code, relinking and the interpreter all read.
//
// Compiled code is a flat array of little-endian 32-bit words. Every instruction is
// an opcode word followed by its operand words. Jump offsets are signed byte offsets
// from the first byte of the jump instruction.
#pragma once

#include <cstdint>
#include <string>

namespace belno {

// The `stack` entry of a call: it takes operand 1 arguments and the receiver, and leaves
// its result.
inline constexpr int kArgCount = INT32_MIN;

// What an operand word holds. The printer, the verifier of loaded code, the peephole pass
// and relinking read an instruction's layout from here instead of knowing it themselves.
enum class Operand : uint8_t {
  Tag,          // a constant's tag word (the tag in its low byte); its Bits word follows
  Bits,         // a constant's payload: an integer, a float's bits or a global's value slot
  TextLength,   // L, the padded byte length of the text words that follow
  Text,         // the text, a NUL and zero padding: L / 4 words, the instruction's last
  Member,       // a field index in the receiver's class
  Symbol,       // a name's symbol id
  Cache,        // a lookup cache, written 0
  Local,        // a local variable's index
  Arg,          // an argument's index (from 0)
  ArgCount,     // a call's argument count
  Method,       // a method index in the receiver's class
  SuperMethod,  // a script method record of the superclass
  Native,       // a native function record of the class
  Class,        // a class record
  Jump,         // a signed byte offset from the opcode word
  FusedMember,  // the Op_SMemberValPtr word of a fused instruction, left in place
  FusedDeref,   // the Op_Deref word of a fused instruction, left in place
  PointClass,   // Op_Point: the class of the source position
  Position,     // Op_Point: the source position
  Spare,        // Op_Point's last word, kept and never read
};

// X(number, name, mnemonic, stack, fusedFrom, operands...), one row an opcode, numbered
// from 0 in row order (checked below):
//   mnemonic   the printed form's leading word (empty: the instruction has no printed form).
//   stack      how many slots the instruction adds to the stack (negative: removes) when
//              it falls through to the next; kArgCount: a call, which takes its arguments
//              and receiver (operand 1 is the argument count) and leaves one result.
//   fusedFrom  for a form the peephole pass writes, the opcode it replaces (the words that
//              followed, a member access or a Deref, stay in place as its operands);
//              otherwise the opcode itself.
//   operands   the kind of each word after the opcode word, in order. The instruction's
//              length is one word more than it has operands; Op_PushString's depends on
//              its text. An instruction jumps when its first operand is a Jump.
// One instruction a line reads best as a table.
// clang-format off
#define BELNO_OPCODES(X) \
  X(0,  Op_Pop,                          "Pop",                    -1,        Op_Pop) \
  X(1,  Op_Push,                         "Push",                   1,         Op_Push,           Tag, Bits) \
  X(2,  Op_PushString,                   "PushString",             1,         Op_PushString,     TextLength, Text) \
  X(3,  Op_PushThis,                     "PushThis",               1,         Op_PushThis) \
  X(4,  Op_SMemberValPtr,                "SMemberValPtr",          0,         Op_SMemberValPtr,  Member) \
  X(5,  Op_DMemberValPtr,                "DMemberValPtr",          0,         Op_DMemberValPtr,  Symbol, Cache) \
  X(6,  Op_LocalValPtr,                  "LocalValPtr",            1,         Op_LocalValPtr,    Local) \
  X(7,  Op_ArgValPtr,                    "ArgValPtr",              1,         Op_ArgValPtr,      Arg) \
  X(8,  Op_PushThis_SMemberValPtr,       "PushThis_SMemberValPtr", 1,         Op_PushThis,       FusedMember, Member) \
  X(9,  Op_PushThis_SMemberValPtr_Deref, "PushThis_SMemberValPtr", 1,         Op_PushThis,       FusedMember, Member, FusedDeref) \
  X(10, Op_DMemberValPtr_Deref,          "DMemberValPtr_Deref",    0,         Op_DMemberValPtr,  Symbol, Cache, FusedDeref) \
  X(11, Op_LocalValPtr_Deref,            "LocalValPtr_Deref",      1,         Op_LocalValPtr,    Local, FusedDeref) \
  X(12, Op_ArgValPtr_Deref,              "ArgValPtr_Deref",        1,         Op_ArgValPtr,      Arg, FusedDeref) \
  X(13, Op_Push_Deref,                   "Push_Deref",             1,         Op_Push,           Tag, Bits, FusedDeref) \
  X(14, Op_DCall,                        "DCall",                  kArgCount, Op_DCall,          ArgCount, Symbol, Cache) \
  X(15, Op_SCall,                        "SCall",                  kArgCount, Op_SCall,          ArgCount, Method) \
  X(16, Op_SuperCall,                    "SuperCall",              kArgCount, Op_SuperCall,      ArgCount, SuperMethod) \
  X(17, Op_NativeCall,                   "NativeCall",             kArgCount, Op_NativeCall,     ArgCount, Native) \
  X(18, Op_Constructor,                  "Constructor",            kArgCount, Op_Constructor,    ArgCount, Class) \
  X(19, Op_Add,                          "Add",                    -1,        Op_Add) \
  X(20, Op_Sub,                          "Sub",                    -1,        Op_Sub) \
  X(21, Op_Mul,                          "Mul",                    -1,        Op_Mul) \
  X(22, Op_Div,                          "Div",                    -1,        Op_Div) \
  X(23, Op_Mod,                          "Mod",                    -1,        Op_Mod) \
  X(24, Op_GT,                           "GT",                     -1,        Op_GT) \
  X(25, Op_GTE,                          "GTE",                    -1,        Op_GTE) \
  X(26, Op_LT,                           "LT",                     -1,        Op_LT) \
  X(27, Op_LTE,                          "LTE",                    -1,        Op_LTE) \
  X(28, Op_EQ,                           "EQ",                     -1,        Op_EQ) \
  X(29, Op_NEQ,                          "NEQ",                    -1,        Op_NEQ) \
  X(30, Op_And,                          "And",                    0,         Op_And) \
  X(31, Op_Or,                           "Or",                     0,         Op_Or) \
  X(32, Op_Is,                           "Is",                     0,         Op_Is,             Class) \
  X(33, Op_Not,                          "Not",                    0,         Op_Not) \
  X(34, Op_Neg,                          "Neg",                    0,         Op_Neg) \
  X(35, Op_Subst,                        "Subst",                  -1,        Op_Subst) \
  X(36, Op_AddSubst,                     "AddSubst",               -1,        Op_AddSubst) \
  X(37, Op_SubSubst,                     "SubSubst",               -1,        Op_SubSubst) \
  X(38, Op_Deref,                        "Deref",                  0,         Op_Deref) \
  X(39, Op_Jump,                         "Jump",                   0,         Op_Jump,           Jump) \
  X(40, Op_JumpZero,                     "JumpZero",               -1,        Op_JumpZero,       Jump) \
  X(41, Op_Jump_And,                     "Jump_And",               -1,        Op_Jump_And,       Jump) \
  X(42, Op_Jump_Or,                      "Jump_Or",                -1,        Op_Jump_Or,        Jump) \
  X(43, Op_Ret,                          "Ret",                    -1,        Op_Ret) \
  X(44, Op_InitForIn,                    "InitForin",              2,         Op_InitForIn) \
  X(45, Op_DoForIn,                      "DoForin",                0,         Op_DoForIn,        Jump) \
  X(46, Op_ClearForIn,                   "ClearForin",             -4,        Op_ClearForIn) \
  X(47, Op_Point,                        "Point",                  0,         Op_Point,          PointClass, Position, Spare) \
  X(48, Op_Halt,                         "",                       0,         Op_Halt)
// clang-format on

enum Opcode : uint32_t {
#define BELNO_OPCODE_ENUM(num, name, ...) name = num,
  BELNO_OPCODES(BELNO_OPCODE_ENUM)
#undef BELNO_OPCODE_ENUM
};

#define BELNO_OPCODE_ONE(...) +1
constexpr uint32_t kOpcodeCount = 0 BELNO_OPCODES(BELNO_OPCODE_ONE);
#undef BELNO_OPCODE_ONE

// Every row's number is its place in the table, so that the table can be indexed by opcode.
namespace opcode_table_check {
enum RowIndex : uint32_t {
#define BELNO_OPCODE_ROW(num, name, ...) row_##name,
  BELNO_OPCODES(BELNO_OPCODE_ROW)
#undef BELNO_OPCODE_ROW
};
#define BELNO_OPCODE_CHECK(num, name, ...) \
  static_assert(num == row_##name, #name " is numbered out of row order");
BELNO_OPCODES(BELNO_OPCODE_CHECK)
#undef BELNO_OPCODE_CHECK
}  // namespace opcode_table_check

// One row of the table as data.
struct OpcodeRow {
  static constexpr uint32_t kMaxOperands = 3;
  const char* name;      // "Op_Pop"
  const char* mnemonic;  // "Pop"
  int stack;
  uint32_t fusedFrom;
  uint32_t operandCount;
  Operand operands[kMaxOperands];
};

namespace opcode_table {

template <class... Kinds>
constexpr OpcodeRow Row(const char* name, const char* mnemonic, int stack, uint32_t fusedFrom,
                        Kinds... operands) {
  static_assert(sizeof...(operands) <= OpcodeRow::kMaxOperands, "too many operands");
  return OpcodeRow{name, mnemonic, stack, fusedFrom, sizeof...(operands), {operands...}};
}

using enum Operand;
inline constexpr OpcodeRow kRows[kOpcodeCount] = {
#define BELNO_OPCODE_DATA(num, name, mnemonic, stack, fusedFrom, ...) \
  Row(#name, mnemonic, stack, fusedFrom __VA_OPT__(, ) __VA_ARGS__),
    BELNO_OPCODES(BELNO_OPCODE_DATA)
#undef BELNO_OPCODE_DATA
};

}  // namespace opcode_table

// The row of a known opcode (below kOpcodeCount).
constexpr const OpcodeRow& OpcodeInfo(uint32_t opcode) {
  return opcode_table::kRows[opcode];
}

// The opcode word a fused operand word holds (Op_SMemberValPtr, Op_Deref); UINT32_MAX
// for the other kinds.
constexpr uint32_t FusedOpcode(Operand kind) {
  return kind == Operand::FusedMember ? uint32_t(Op_SMemberValPtr)
         : kind == Operand::FusedDeref ? uint32_t(Op_Deref)
                                       : UINT32_MAX;
}

// Whether relinking writes an operand of this kind from a name in the symbol information
// (a constant's payload only when the constant is named: a global's value slot).
constexpr bool IsLinkedOperand(Operand kind) {
  switch (kind) {
    case Operand::Bits:
    case Operand::Member:
    case Operand::Symbol:
    case Operand::Cache:
    case Operand::Method:
    case Operand::SuperMethod:
    case Operand::Native:
    case Operand::Class:
      return true;
    default:
      return false;
  }
}

// Whether a known opcode has an operand that relinking writes from a name.
constexpr bool HasLinkedOperand(uint32_t opcode) {
  const OpcodeRow& row = OpcodeInfo(opcode);
  for (uint32_t k = 0; k < row.operandCount; ++k)
    if (IsLinkedOperand(row.operands[k])) return true;
  return false;
}

// The kind of operand word k (1 = the word after the opcode) of a known opcode; the words
// of an Op_PushString's text are all Text.
constexpr Operand OperandKind(uint32_t opcode, uint32_t k) {
  const OpcodeRow& row = OpcodeInfo(opcode);
  return row.operands[k <= row.operandCount ? k - 1 : row.operandCount - 1];
}

// "Op_Pop" ... "Op_Halt"; "Invalid Code" for any other number.
std::string OpcodeName(uint32_t opcode);

// Fixed length in words: one more than the operands (0 for Op_PushString, whose length
// depends on its text, and for numbers outside the set).
constexpr uint32_t OpcodeWords(uint32_t opcode) {
  if (opcode >= kOpcodeCount) return 0;
  const OpcodeRow& row = OpcodeInfo(opcode);
  for (uint32_t k = 0; k < row.operandCount; ++k)
    if (row.operands[k] == Operand::Text) return 0;
  return 1 + row.operandCount;
}

// Operand 1 is a jump offset. False outside the set.
constexpr bool IsJumpOpcode(uint32_t opcode) {
  return opcode < kOpcodeCount && OpcodeInfo(opcode).operandCount > 0 &&
         OpcodeInfo(opcode).operands[0] == Operand::Jump;
}

// The table's `fusedFrom` column: the opcode a fused form replaces, the opcode itself for
// every other one (and for numbers outside the set).
constexpr uint32_t FusedFrom(uint32_t opcode) {
  return opcode < kOpcodeCount ? OpcodeInfo(opcode).fusedFrom : opcode;
}

// The table's `stack` column for the instruction at code[0] (a known opcode): the change
// of the stack's depth when it falls through, a call's worked out from its argument count.
int StackEffect(const uint32_t* code);

namespace opcode_table {

// The table holds together: a Text is the last operand, a Tag is followed by its Bits, a
// jump offset is the only operand, only calls take kArgCount and have an ArgCount first,
// and a fused form keeps every word in place: its operands are those of the opcode it
// replaces, then for each fused word, the word and the operands of the instruction it was.
constexpr bool RowHoldsTogether(uint32_t op) {
  const OpcodeRow& row = kRows[op];
  for (uint32_t k = 0; k < row.operandCount; ++k) {
    const Operand kind = row.operands[k];
    if (kind == Text && k + 1 != row.operandCount) return false;
    if (kind == Tag && (k + 1 == row.operandCount || row.operands[k + 1] != Bits)) return false;
    if (kind == Bits && (k == 0 || row.operands[k - 1] != Tag)) return false;
    if (kind == Jump && row.operandCount != 1) return false;
  }
  const bool call = row.stack == kArgCount;
  if (call != (row.operandCount > 0 && row.operands[0] == ArgCount)) return false;
  if (row.fusedFrom >= kOpcodeCount || kRows[row.fusedFrom].fusedFrom != row.fusedFrom)
    return false;
  if (row.fusedFrom == op) {
    for (uint32_t k = 0; k < row.operandCount; ++k)
      if (FusedOpcode(row.operands[k]) != UINT32_MAX) return false;
    return true;
  }
  const OpcodeRow& base = kRows[row.fusedFrom];
  uint32_t k = 0;
  for (; k < base.operandCount; ++k)
    if (k >= row.operandCount || row.operands[k] != base.operands[k]) return false;
  if (k == row.operandCount) return false;  // a fused form fuses something
  while (k < row.operandCount) {
    const uint32_t part = FusedOpcode(row.operands[k++]);
    if (part == UINT32_MAX) return false;
    for (uint32_t j = 0; j < kRows[part].operandCount; ++j, ++k)
      if (k >= row.operandCount || row.operands[k] != kRows[part].operands[j]) return false;
  }
  return true;
}

#define BELNO_OPCODE_HOLDS(num, name, ...) \
  static_assert(RowHoldsTogether(num), #name "'s row contradicts the table's rules");
BELNO_OPCODES(BELNO_OPCODE_HOLDS)
#undef BELNO_OPCODE_HOLDS

}  // namespace opcode_table

// Padded text length L of an Op_PushString of a text of `length` bytes: room for the
// text and a NUL, rounded to whole words.
inline uint32_t PaddedStringLength(uint32_t length) {
  return (length + 4) & ~uint32_t(3);
}

// Length in words of the instruction at code[0], or 0 when it cannot be determined
// (unknown opcode, or an Op_PushString running past `wordsLeft`).
uint32_t InstructionWords(const uint32_t* code, uint32_t wordsLeft);

}  // namespace belno
