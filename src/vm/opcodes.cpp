#include "vm/opcodes.h"

namespace belno {
namespace {

struct OpcodeInfo {
  const char* name;
  uint32_t words;
  int stack;
  bool jump;
  uint32_t fusedFrom;
};

constexpr OpcodeInfo kOpcodes[kOpcodeCount] = {
#define BELNO_OPCODE_INFO(num, name, words, mnemonic, stack, jump, fusedFrom) \
  {#name, words, stack, jump, fusedFrom},
    BELNO_OPCODES(BELNO_OPCODE_INFO)
#undef BELNO_OPCODE_INFO
};

}  // namespace

std::string OpcodeName(uint32_t opcode) {
  if (opcode >= kOpcodeCount) return "Invalid Code";
  return kOpcodes[opcode].name;
}

uint32_t OpcodeWords(uint32_t opcode) {
  return opcode < kOpcodeCount ? kOpcodes[opcode].words : 0;
}

bool IsJumpOpcode(uint32_t opcode) {
  return opcode < kOpcodeCount && kOpcodes[opcode].jump;
}

uint32_t FusedFrom(uint32_t opcode) {
  return opcode < kOpcodeCount ? kOpcodes[opcode].fusedFrom : opcode;
}

int StackEffect(const uint32_t* code) {
  const int stack = kOpcodes[code[0]].stack;
  return stack == kArgCount ? -static_cast<int>(code[1]) : stack;
}

uint32_t InstructionWords(const uint32_t* code, uint32_t wordsLeft) {
  if (wordsLeft == 0) return 0;
  uint32_t op = code[0];
  if (op == Op_PushString) {
    if (wordsLeft < 2) return 0;
    uint32_t len = code[1];
    if (len % 4 != 0 || len == 0 || len / 4 > wordsLeft - 2) return 0;
    return 2 + len / 4;
  }
  uint32_t words = OpcodeWords(op);
  return words <= wordsLeft ? words : 0;
}

}  // namespace belno
