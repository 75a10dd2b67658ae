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
  const OpcodeRow& row = OpcodeInfo(op);
  if (row.mnemonic[0] == '\0') Abnormal();  // Op_Halt has no printed form
  std::string text = row.mnemonic;
  // The first printed operand follows a space, the others a comma; a source position
  // follows its class after "/", and the sign of a jump offset the mnemonic directly.
  bool first = true;
  auto add = [&](const std::string& piece, const char* separator = ",") {
    text += first ? " " : separator;
    text += piece;
    first = false;
  };
  for (uint32_t k = 1; k <= row.operandCount; ++k) {
    const uint32_t word = code[k];
    switch (OperandKind(op, k)) {
      case Operand::Tag: {  // the constant, with its Bits word (a global's slot: its reference)
        TValue v;
        std::memcpy(&v, code + k, sizeof(v));
        add(ValueToText(&v));
        break;
      }
      case Operand::TextLength: {
        const char* chars = reinterpret_cast<const char*>(code + k + 1);
        add(std::string(chars, strnlen(chars, word)));
        break;
      }
      case Operand::Member:
      case Operand::Local:
      case Operand::Arg:
      case Operand::ArgCount:
      case Operand::Method:
        add(Num(word));
        break;
      case Operand::Symbol:
        // The fused member read shows the symbol's number, as the debugger always has.
        add(op == Op_DMemberValPtr_Deref ? Num(word) : SymbolName(static_cast<int32_t>(word)));
        break;
      case Operand::SuperMethod:
      case Operand::Native:
        add(FunctionText(word));
        break;
      case Operand::Class:
        add(ClassText(word));
        break;
      case Operand::PointClass: {
        const TRTTI* cls = FromLowAddress<TRTTI>(word);
        add(cls ? cls->Name : std::string("nil"));
        break;
      }
      case Operand::Position:
        add(Num(word), "/");
        break;
      case Operand::Jump:
        text += Num(word);
        first = false;
        break;
      case Operand::Bits:         // printed with its Tag
      case Operand::Text:         // printed with its TextLength
      case Operand::Cache:        // nothing to show
      case Operand::FusedMember:  // the fused instruction's own words
      case Operand::FusedDeref:
      case Operand::Spare:
        break;
    }
  }
  return text;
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
