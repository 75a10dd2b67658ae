#include "vm/code_printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/text.h"
#include "vm/functions.h"
#include "vm/opcodes.h"
#include "vm/rtti.h"
#include "vm/symbols.h"
#include "vm/value.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

[[noreturn]] void Abnormal() {
  throw std::runtime_error(SJ("異常な命令が入っています"));
}

std::string Num(uint32_t w) {
  return std::to_string(static_cast<int32_t>(w));
}

std::string ClassText(uint32_t address) {
  const TRTTI* cls = FromLowAddress<TRTTI>(address);
  return cls ? cls->DisplayName() : "nil";
}

std::string FunctionText(uint32_t address) {
  const TFunction* fn = FromLowAddress<TFunction>(address);
  if (!fn) return "nil";
  std::string name;
  fn->GetName(name);
  return name;
}

}  // namespace

std::string PrintInstruction(const uint32_t* code, size_t words) {
  uint32_t size =
      InstructionWords(code, static_cast<uint32_t>(std::min<size_t>(words, UINT32_MAX)));
  if (size == 0) Abnormal();
  const uint32_t op = code[0];
  const std::string mnemonic = [&] {
    switch (op) {
#define BELNO_OPCODE_MNEMONIC(num, name, words, text, ...) \
  case num:                                                \
    return std::string(text);
      BELNO_OPCODES(BELNO_OPCODE_MNEMONIC)
#undef BELNO_OPCODE_MNEMONIC
      default:
        return std::string();
    }
  }();
  switch (op) {
    case Op_Push:
    case Op_Push_Deref: {  // a global's value: the constant is the reference to its slot
      TValue v;
      std::memcpy(&v, code + 1, sizeof(v));
      return mnemonic + " " + ValueToText(&v);
    }
    case Op_PushString: {
      const char* text = reinterpret_cast<const char*>(code + 2);
      size_t room = code[1];
      return mnemonic + " " + std::string(text, strnlen(text, room));
    }
    case Op_SMemberValPtr:
    case Op_LocalValPtr:
    case Op_ArgValPtr:
    case Op_LocalValPtr_Deref:
    case Op_ArgValPtr_Deref:
      return mnemonic + " " + Num(code[1]);
    case Op_PushThis_SMemberValPtr:
    case Op_PushThis_SMemberValPtr_Deref:
      return mnemonic + " " + Num(code[2]);
    case Op_DMemberValPtr:
      return mnemonic + " " + SymbolName(static_cast<int32_t>(code[1]));
    case Op_DMemberValPtr_Deref:
      return mnemonic + " " + Num(code[1]);
    case Op_DCall:
      return mnemonic + " " + Num(code[1]) + "," + SymbolName(static_cast<int32_t>(code[2]));
    case Op_SCall:
      return mnemonic + " " + Num(code[1]) + "," + Num(code[2]);
    case Op_SuperCall:
    case Op_NativeCall:
      return mnemonic + " " + Num(code[1]) + "," + FunctionText(code[2]);
    case Op_Constructor:
      return mnemonic + " " + Num(code[1]) + "," + ClassText(code[2]);
    case Op_Is:
      return mnemonic + " " + ClassText(code[1]);
    case Op_Point: {
      const TRTTI* cls = FromLowAddress<TRTTI>(code[1]);
      return mnemonic + " " + (cls ? cls->Name : std::string("nil")) + "/" + Num(code[2]);
    }
    default:
      if (mnemonic.empty()) Abnormal();  // Op_Halt has no printed form
      // The sign of a jump offset, if any, follows the mnemonic directly.
      if (IsJumpOpcode(op)) return mnemonic + Num(code[1]);
      return mnemonic;
  }
}

void PrintCode(const uint32_t* code, size_t words, std::vector<std::string>& lines) {
  size_t ip = 0;
  while (ip < words && code[ip] != Op_Halt) {
    std::string text = PrintInstruction(code + ip, words - ip);
    char address[16];
    std::snprintf(address, sizeof(address), "%08X:", static_cast<unsigned>(ip * 4));
    lines.push_back(address + text);
    ip += InstructionWords(code + ip,
                           static_cast<uint32_t>(std::min<size_t>(words - ip, UINT32_MAX)));
  }
}

}  // namespace belno
