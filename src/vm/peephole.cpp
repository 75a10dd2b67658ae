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

}  // namespace

void OptimizeCode(uint32_t* code, size_t words) {
  size_t ip = 0;
  // The word `k` words after the current opcode, or a value that matches nothing.
  auto at = [&](size_t k) -> uint32_t { return ip + k < words ? code[ip + k] : UINT32_MAX; };
  while (ip < words) {
    uint32_t op = code[ip];
    switch (op) {
      case Op_Halt:
        return;
      case Op_Push:
        if (at(3) == Op_Deref) {
          code[ip] = Op_Push_Deref;
          ip += 4;
        } else {
          ip += 3;
        }
        continue;
      case Op_PushThis:
        if (at(1) == Op_SMemberValPtr) {
          code[ip] = Op_PushThis_SMemberValPtr;
          if (at(3) == Op_Deref) {
            code[ip] = Op_PushThis_SMemberValPtr_Deref;
            ip += 4;
          } else {
            ip += 3;
          }
        } else {
          ip += 1;
        }
        continue;
      case Op_DMemberValPtr:
        if (at(3) == Op_Deref) {
          code[ip] = Op_DMemberValPtr_Deref;
          ip += 4;
        } else {
          ip += 3;
        }
        continue;
      case Op_LocalValPtr:
      case Op_ArgValPtr:
        if (at(2) == Op_Deref) {
          code[ip] = op == Op_LocalValPtr ? Op_LocalValPtr_Deref : Op_ArgValPtr_Deref;
          ip += 3;
        } else {
          ip += 2;
        }
        continue;
      case Op_LocalValPtr_Deref:
      case Op_ArgValPtr_Deref:
      case Op_Push_Deref:
        Abnormal(op);
      default: {
        if (op >= kOpcodeCount) Abnormal(op);
        uint32_t n = InstructionWords(code + ip, static_cast<uint32_t>(words - ip));
        if (n == 0) Abnormal(op);
        ip += n;
      }
    }
  }
  // The block ended without Op_Halt: it is damaged.
  Abnormal(words > 0 ? code[words - 1] : 0);
}

}  // namespace belno
