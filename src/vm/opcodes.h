// The instruction set: one table that the writer, the printer, the peephole pass and
// the interpreter all read.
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

// X(number, name, words, mnemonic, stack, jump, fusedFrom), one row an opcode, numbered
// from 0 in row order (checked below):
//   words      the instruction's length in words; 0 marks Op_PushString, whose length
//              depends on its text.
//   mnemonic   the printed form's leading word (empty: the instruction has no printed form).
//   stack      how many slots the instruction adds to the stack (negative: removes) when
//              it falls through to the next; kArgCount: a call, which takes its arguments
//              and receiver (operand 1 is the argument count) and leaves one result.
//   jump       operand 1 is a jump offset (a signed byte offset from the opcode word).
//   fusedFrom  for a form the peephole pass writes, the opcode it replaces (the words that
//              followed, a member access or a Deref, stay in place as its operands);
//              otherwise the opcode itself.
// One instruction a line reads best as a table.
// clang-format off
#define BELNO_OPCODES(X) \
  X(0,  Op_Pop,                          1, "Pop",                    -1,        false, Op_Pop)            \
  X(1,  Op_Push,                         3, "Push",                   1,         false, Op_Push)           \
  X(2,  Op_PushString,                   0, "PushString",             1,         false, Op_PushString)     \
  X(3,  Op_PushThis,                     1, "PushThis",               1,         false, Op_PushThis)       \
  X(4,  Op_SMemberValPtr,                2, "SMemberValPtr",          0,         false, Op_SMemberValPtr)  \
  X(5,  Op_DMemberValPtr,                3, "DMemberValPtr",          0,         false, Op_DMemberValPtr)  \
  X(6,  Op_LocalValPtr,                  2, "LocalValPtr",            1,         false, Op_LocalValPtr)    \
  X(7,  Op_ArgValPtr,                    2, "ArgValPtr",              1,         false, Op_ArgValPtr)      \
  X(8,  Op_PushThis_SMemberValPtr,       3, "PushThis_SMemberValPtr", 1,         false, Op_PushThis)       \
  X(9,  Op_PushThis_SMemberValPtr_Deref, 4, "PushThis_SMemberValPtr", 1,         false, Op_PushThis)       \
  X(10, Op_DMemberValPtr_Deref,          4, "DMemberValPtr_Deref",    0,         false, Op_DMemberValPtr)  \
  X(11, Op_LocalValPtr_Deref,            3, "LocalValPtr_Deref",      1,         false, Op_LocalValPtr)    \
  X(12, Op_ArgValPtr_Deref,              3, "ArgValPtr_Deref",        1,         false, Op_ArgValPtr)      \
  X(13, Op_Push_Deref,                   4, "Push_Deref",             1,         false, Op_Push)           \
  X(14, Op_DCall,                        4, "DCall",                  kArgCount, false, Op_DCall)          \
  X(15, Op_SCall,                        3, "SCall",                  kArgCount, false, Op_SCall)          \
  X(16, Op_SuperCall,                    3, "SuperCall",              kArgCount, false, Op_SuperCall)      \
  X(17, Op_NativeCall,                   3, "NativeCall",             kArgCount, false, Op_NativeCall)     \
  X(18, Op_Constructor,                  3, "Constructor",            kArgCount, false, Op_Constructor)    \
  X(19, Op_Add,                          1, "Add",                    -1,        false, Op_Add)            \
  X(20, Op_Sub,                          1, "Sub",                    -1,        false, Op_Sub)            \
  X(21, Op_Mul,                          1, "Mul",                    -1,        false, Op_Mul)            \
  X(22, Op_Div,                          1, "Div",                    -1,        false, Op_Div)            \
  X(23, Op_Mod,                          1, "Mod",                    -1,        false, Op_Mod)            \
  X(24, Op_GT,                           1, "GT",                     -1,        false, Op_GT)             \
  X(25, Op_GTE,                          1, "GTE",                    -1,        false, Op_GTE)            \
  X(26, Op_LT,                           1, "LT",                     -1,        false, Op_LT)             \
  X(27, Op_LTE,                          1, "LTE",                    -1,        false, Op_LTE)            \
  X(28, Op_EQ,                           1, "EQ",                     -1,        false, Op_EQ)             \
  X(29, Op_NEQ,                          1, "NEQ",                    -1,        false, Op_NEQ)            \
  X(30, Op_And,                          1, "And",                    0,         false, Op_And)            \
  X(31, Op_Or,                           1, "Or",                     0,         false, Op_Or)             \
  X(32, Op_Is,                           2, "Is",                     0,         false, Op_Is)             \
  X(33, Op_Not,                          1, "Not",                    0,         false, Op_Not)            \
  X(34, Op_Neg,                          1, "Neg",                    0,         false, Op_Neg)            \
  X(35, Op_Subst,                        1, "Subst",                  -1,        false, Op_Subst)          \
  X(36, Op_AddSubst,                     1, "AddSubst",               -1,        false, Op_AddSubst)       \
  X(37, Op_SubSubst,                     1, "SubSubst",               -1,        false, Op_SubSubst)       \
  X(38, Op_Deref,                        1, "Deref",                  0,         false, Op_Deref)          \
  X(39, Op_Jump,                         2, "Jump",                   0,         true,  Op_Jump)           \
  X(40, Op_JumpZero,                     2, "JumpZero",               -1,        true,  Op_JumpZero)       \
  X(41, Op_Jump_And,                     2, "Jump_And",               -1,        true,  Op_Jump_And)       \
  X(42, Op_Jump_Or,                      2, "Jump_Or",                -1,        true,  Op_Jump_Or)        \
  X(43, Op_Ret,                          1, "Ret",                    -1,        false, Op_Ret)            \
  X(44, Op_InitForIn,                    1, "InitForin",              2,         false, Op_InitForIn)      \
  X(45, Op_DoForIn,                      2, "DoForin",                0,         true,  Op_DoForIn)        \
  X(46, Op_ClearForIn,                   1, "ClearForin",             -4,        false, Op_ClearForIn)     \
  X(47, Op_Point,                        4, "Point",                  0,         false, Op_Point)          \
  X(48, Op_Halt,                         1, "",                       0,         false, Op_Halt)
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

// "Op_Pop" ... "Op_Halt"; "Invalid Code" for any other number.
std::string OpcodeName(uint32_t opcode);

// Fixed length in words (0 for Op_PushString and for numbers outside the set).
uint32_t OpcodeWords(uint32_t opcode);

// The table's `jump` column: operand 1 is a jump offset. False outside the set.
bool IsJumpOpcode(uint32_t opcode);

// The table's `fusedFrom` column: the opcode a fused form replaces, the opcode itself for
// every other one (and for numbers outside the set).
uint32_t FusedFrom(uint32_t opcode);

// The table's `stack` column for the instruction at code[0] (a known opcode): the change
// of the stack's depth when it falls through, a call's worked out from its argument count.
int StackEffect(const uint32_t* code);

// Padded text length L of an Op_PushString of a text of `length` bytes: room for the
// text and a NUL, rounded to whole words.
inline uint32_t PaddedStringLength(uint32_t length) {
  return (length + 4) & ~uint32_t(3);
}

// Length in words of the instruction at code[0], or 0 when it cannot be determined
// (unknown opcode, or an Op_PushString running past `wordsLeft`).
uint32_t InstructionWords(const uint32_t* code, uint32_t wordsLeft);

}  // namespace belno
