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

// X(number, name, words, mnemonic). `words` is the instruction's length in words; 0
// marks Op_PushString, whose length depends on its text. `mnemonic` is the printed
// form's leading word (empty: the instruction has no printed form).
// One instruction a line reads best as a table.
// clang-format off
#define BELNO_OPCODES(X)                                                      \
  X(0, Op_Pop, 1, "Pop")                                                      \
  X(1, Op_Push, 3, "Push")                                                    \
  X(2, Op_PushString, 0, "PushString")                                        \
  X(3, Op_PushThis, 1, "PushThis")                                            \
  X(4, Op_SMemberValPtr, 2, "SMemberValPtr")                                  \
  X(5, Op_DMemberValPtr, 3, "DMemberValPtr")                                  \
  X(6, Op_LocalValPtr, 2, "LocalValPtr")                                      \
  X(7, Op_ArgValPtr, 2, "ArgValPtr")                                          \
  X(8, Op_PushThis_SMemberValPtr, 3, "PushThis_SMemberValPtr")                \
  X(9, Op_PushThis_SMemberValPtr_Deref, 4, "PushThis_SMemberValPtr")          \
  X(10, Op_DMemberValPtr_Deref, 4, "DMemberValPtr_Deref")                     \
  X(11, Op_LocalValPtr_Deref, 3, "LocalValPtr_Deref")                         \
  X(12, Op_ArgValPtr_Deref, 3, "ArgValPtr_Deref")                             \
  X(13, Op_Push_Deref, 4, "Push_Deref")                                                 \
  X(14, Op_DCall, 4, "DCall")                                                 \
  X(15, Op_SCall, 3, "SCall")                                                 \
  X(16, Op_SuperCall, 3, "SuperCall")                                         \
  X(17, Op_NativeCall, 3, "NativeCall")                                       \
  X(18, Op_Constructor, 3, "Constructor")                                     \
  X(19, Op_Add, 1, "Add")                                                     \
  X(20, Op_Sub, 1, "Sub")                                                     \
  X(21, Op_Mul, 1, "Mul")                                                     \
  X(22, Op_Div, 1, "Div")                                                     \
  X(23, Op_Mod, 1, "Mod")                                                     \
  X(24, Op_GT, 1, "GT")                                                       \
  X(25, Op_GTE, 1, "GTE")                                                     \
  X(26, Op_LT, 1, "LT")                                                       \
  X(27, Op_LTE, 1, "LTE")                                                     \
  X(28, Op_EQ, 1, "EQ")                                                       \
  X(29, Op_NEQ, 1, "NEQ")                                                     \
  X(30, Op_And, 1, "And")                                                     \
  X(31, Op_Or, 1, "Or")                                                       \
  X(32, Op_Is, 2, "Is")                                                       \
  X(33, Op_Not, 1, "Not")                                                     \
  X(34, Op_Neg, 1, "Neg")                                                     \
  X(35, Op_Subst, 1, "Subst")                                                 \
  X(36, Op_AddSubst, 1, "AddSubst")                                           \
  X(37, Op_SubSubst, 1, "SubSubst")                                           \
  X(38, Op_Deref, 1, "Deref")                                                 \
  X(39, Op_Jump, 2, "Jump")                                                   \
  X(40, Op_JumpZero, 2, "JumpZero")                                           \
  X(41, Op_Jump_And, 2, "Jump_And")                                           \
  X(42, Op_Jump_Or, 2, "Jump_Or")                                             \
  X(43, Op_Ret, 1, "Ret")                                                     \
  X(44, Op_InitForIn, 1, "InitForin")                                         \
  X(45, Op_DoForIn, 2, "DoForin")                                             \
  X(46, Op_ClearForIn, 1, "ClearForin")                                       \
  X(47, Op_Point, 4, "Point")                                                 \
  X(48, Op_Halt, 1, "")
// clang-format on

enum Opcode : uint32_t {
#define BELNO_OPCODE_ENUM(num, name, words, mnemonic) name = num,
  BELNO_OPCODES(BELNO_OPCODE_ENUM)
#undef BELNO_OPCODE_ENUM
};

constexpr uint32_t kOpcodeCount = 49;

// "Op_Pop" ... "Op_Halt"; "Invalid Code" for any other number.
std::string OpcodeName(uint32_t opcode);

// Fixed length in words (0 for Op_PushString and for numbers outside the set).
uint32_t OpcodeWords(uint32_t opcode);

// Padded text length L of an Op_PushString of a text of `length` bytes: room for the
// text and a NUL, rounded to whole words.
inline uint32_t PaddedStringLength(uint32_t length) {
  return (length + 4) & ~uint32_t(3);
}

// Length in words of the instruction at code[0], or 0 when it cannot be determined
// (unknown opcode, or an Op_PushString running past `wordsLeft`).
uint32_t InstructionWords(const uint32_t* code, uint32_t wordsLeft);

}  // namespace belno
