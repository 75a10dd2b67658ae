/*
 * Answers questions about single instructions from the opcode table, checking bounds before
 * trusting words.
 */
#include "vm/opcodes.h"

namespace belno {

std::string OpcodeName(uint32_t opcode) {
  if (opcode >= kOpcodeCount) return "Invalid Code";
  return OpcodeInfo(opcode).name;
}

int StackEffect(const uint32_t* code) {
  const int stack = OpcodeInfo(code[0]).stack;
  // A call takes its arguments and receiver and leaves one result: DCall with 2 arguments gives -3
  // + 1 = -2.
  return stack == kArgCount ? -static_cast<int>(code[1]) : stack;
}

uint32_t InstructionWords(const uint32_t* code, uint32_t wordsLeft) {
  if (wordsLeft == 0) return 0;
  uint32_t op = code[0];
  if (op >= kOpcodeCount) return 0;
  const uint32_t words = OpcodeWords(op);
  if (words != 0) return words <= wordsLeft ? words : 0;
  // Op_PushString: the TextLength word, then that many bytes of text words.
  if (wordsLeft < 2) return 0;
  const uint32_t len = code[1];
  // L must be a nonzero multiple of 4 that fits after the two leading words: L = 8 needs wordsLeft
  // of at least 4 and gives 4 words.
  if (len % 4 != 0 || len == 0 || len / 4 > wordsLeft - 2) return 0;
  return 2 + len / 4;
}

}  // namespace belno
