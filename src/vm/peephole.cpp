#include "vm/peephole.h"

#include <stdexcept>
#include <string>

#include "platform/text.h"
#include "vm/opcodes.h"

namespace belno {
namespace {

[[noreturn]] void Abnormal(uint32_t opcode) {
  throw std::runtime_error(SJ("異常な命令が入っています:") + std::to_string(opcode));
}

// Whether the table names a fused form that replaces `op`.
bool HasFusedForms(uint32_t op) {
  for (uint32_t form = 0; form < kOpcodeCount; ++form)
    if (form != op && FusedFrom(form) == op) return true;
  return false;
}

// The fused form of the instruction at code[0] that the words after it allow, or the
// instruction's own opcode: of the forms the table says replace it, the longest whose
// fused words (an Op_SMemberValPtr, an Op_Deref) stand where that form keeps them. A word
// past the block matches nothing.
uint32_t FusedForm(const uint32_t* code, size_t wordsLeft) {
  const uint32_t op = code[0];
  uint32_t best = op;
  for (uint32_t form = 0; form < kOpcodeCount; ++form) {
    if (form == op || FusedFrom(form) != op || OpcodeWords(form) <= OpcodeWords(best)) continue;
    bool fits = true;
    const OpcodeRow& row = OpcodeInfo(form);
    for (uint32_t k = 1; k <= row.operandCount && fits; ++k) {
      const uint32_t part = FusedOpcode(row.operands[k - 1]);
      if (part != UINT32_MAX) fits = k < wordsLeft && code[k] == part;
    }
    if (fits) best = form;
  }
  return best;
}

}  // namespace

void OptimizeCode(uint32_t* code, size_t words) {
  size_t ip = 0;
  while (ip < words) {
    const uint32_t op = code[ip];
    if (op == Op_Halt) return;
    if (op >= kOpcodeCount) Abnormal(op);
    // These fused forms in the code mean it was optimised already.
    if (op == Op_LocalValPtr_Deref || op == Op_ArgValPtr_Deref || op == Op_Push_Deref)
      Abnormal(op);
    if (HasFusedForms(op)) {
      // Fusion keeps every word in place: only the opcode word changes.
      const uint32_t form = FusedForm(code + ip, words - ip);
      code[ip] = form;
      ip += OpcodeWords(form);
      continue;
    }
    const uint32_t n = InstructionWords(code + ip, static_cast<uint32_t>(words - ip));
    if (n == 0) Abnormal(op);
    ip += n;
  }
  // The block ended without Op_Halt: it is damaged.
  Abnormal(words > 0 ? code[words - 1] : 0);
}

}  // namespace belno
