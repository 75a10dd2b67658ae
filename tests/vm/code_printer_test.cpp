/*
 * Tests that PrintCode turns a block of 32-bit code words into one "address:text" line per
 * instruction. The address is the byte offset, written as eight upper-case hex digits. Listing
 * stops at Op_Halt, and Op_Halt itself is not printed. A malformed instruction throws a
 * runtime_error and leaves the lines printed before it in place. Printed wraps the call, and each
 * case ends its code with Op_Halt.
 */
#include "vm/code_printer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/text.h"
#include "support/vm_fixture.h"
#include "vm/opcodes.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using Code = std::vector<uint32_t>;

// Reinterprets a signed operand as a code word, so -3 is stored as 0xFFFFFFFD and the printer
// shows it as -3 again.
uint32_t U(int32_t i) {
  return static_cast<uint32_t>(i);
}

std::vector<std::string> Printed(const Code& c) {
  std::vector<std::string> lines;
  PrintCode(c.data(), c.size(), lines);
  return lines;
}

using Printer = testing::VmTest;

TEST_F(Printer, EveryInstructionPrintsItsForm) {
  TRTTI* cls = testing::MakeClass("Shape", {});
  auto* fn = new TNormalFunction(cls, InternSymbol("draw"));
  cls->AddMethod(fn);
  const uint32_t draw = InternSymbol("draw");
  // Class and function pointers are embedded as operands; the printer resolves them back to names,
  // as in "SuperCall 0,draw" and "Constructor 2,Shape@...".
  const uint32_t c = LowAddress(cls), f = LowAddress(fn);
  // A float operand is stored as its raw bit pattern in one word, so 2.5f is copied bit for bit
  // rather than converted.
  float x = 2.5f;
  uint32_t xBits;
  std::memcpy(&xBits, &x, 4);
  const std::string id = cls->DisplayName();  // Shape@<identity>
  // Fused forms such as PushThis_SMemberValPtr carry the words of their parts but print as one
  // line. PushString takes a byte length and then packed text, with 'h' in the low byte, so "hi"
  // fits in one word.
  struct Case {
    Code code;
    std::string text;
  } cases[] = {
      {{Op_Pop}, "Pop"},
      {{Op_Push, vkInt, U(-3)}, "Push -3"},
      {{Op_Push, vkFloat, xBits}, "Push 2.5"},
      {{Op_Push, vkNull, 0}, "Push null"},
      {{Op_PushString, 4, 'h' | 'i' << 8}, "PushString hi"},
      {{Op_PushThis}, "PushThis"},
      {{Op_SMemberValPtr, 2}, "SMemberValPtr 2"},
      {{Op_DMemberValPtr, draw, 0}, "DMemberValPtr draw"},
      {{Op_LocalValPtr, 1}, "LocalValPtr 1"},
      {{Op_ArgValPtr, 0}, "ArgValPtr 0"},
      {{Op_PushThis_SMemberValPtr, Op_SMemberValPtr, 5}, "PushThis_SMemberValPtr 5"},
      {{Op_PushThis_SMemberValPtr_Deref, Op_SMemberValPtr, 5, Op_Deref},
       "PushThis_SMemberValPtr 5"},
      {{Op_DMemberValPtr_Deref, draw, 0, Op_Deref}, "DMemberValPtr_Deref " + std::to_string(draw)},
      {{Op_LocalValPtr_Deref, 3, Op_Deref}, "LocalValPtr_Deref 3"},
      {{Op_ArgValPtr_Deref, 4, Op_Deref}, "ArgValPtr_Deref 4"},
      {{Op_DCall, 2, draw, 0}, "DCall 2,draw"},
      {{Op_SCall, 1, 7}, "SCall 1,7"},
      {{Op_SuperCall, 0, f}, "SuperCall 0,draw"},
      {{Op_NativeCall, 3, f}, "NativeCall 3,draw"},
      {{Op_Constructor, 2, c}, "Constructor 2," + id},
      {{Op_Is, c}, "Is " + id},
      {{Op_Add}, "Add"},
      {{Op_Sub}, "Sub"},
      {{Op_Mul}, "Mul"},
      {{Op_Div}, "Div"},
      {{Op_Mod}, "Mod"},
      {{Op_GT}, "GT"},
      {{Op_GTE}, "GTE"},
      {{Op_LT}, "LT"},
      {{Op_LTE}, "LTE"},
      {{Op_EQ}, "EQ"},
      {{Op_NEQ}, "NEQ"},
      {{Op_And}, "And"},
      {{Op_Or}, "Or"},
      {{Op_Not}, "Not"},
      {{Op_Neg}, "Neg"},
      {{Op_Subst}, "Subst"},
      {{Op_AddSubst}, "AddSubst"},
      {{Op_SubSubst}, "SubSubst"},
      {{Op_Deref}, "Deref"},
      {{Op_Jump, 24}, "Jump24"},
      {{Op_Jump, U(-24)}, "Jump-24"},
      {{Op_JumpZero, 8}, "JumpZero8"},
      {{Op_Jump_And, U(-8)}, "Jump_And-8"},
      {{Op_Jump_Or, 12}, "Jump_Or12"},
      {{Op_Ret}, "Ret"},
      {{Op_InitForIn}, "InitForin"},
      {{Op_DoForIn, 20}, "DoForin20"},
      {{Op_ClearForIn}, "ClearForin"},
      {{Op_Point, c, 57, 0}, "Point Shape/57"},
      {{Op_Push_Deref, vkRef, 0, Op_Deref}, "Push_Deref [null]"},
  };
  for (const Case& k : cases) {
    Code code = k.code;
    code.push_back(Op_Halt);
    EXPECT_EQ(Printed(code), std::vector<std::string>{"00000000:" + k.text}) << k.text;
  }
  DestroyResource(cls);
}

// Each Push is 3 words, or 12 bytes. That puts Push 1 at 0x0C, Push 5 at 5*12=0x3C and PushString
// at 6*12=0x48. PushString with 8 bytes of text is 4 words, so Pop lands at 0x58. The Pop after
// Op_Halt is not listed, which leaves 8 lines.
TEST_F(Printer, AddressesCountBytesInUpperCaseHex) {
  Code code;
  for (int i = 0; i < 6; ++i) code.insert(code.end(), {Op_Push, vkInt, U(i)});
  code.insert(code.end(), {Op_PushString, 8, 0x61616161, 0, Op_Pop, Op_Halt, Op_Pop});
  auto lines = Printed(code);
  ASSERT_EQ(lines.size(), 8u) << "nothing after Op_Halt";
  EXPECT_EQ(lines[1], "0000000C:Push 1");
  EXPECT_EQ(lines[5], "0000003C:Push 5");
  EXPECT_EQ(lines[6], "00000048:PushString aaaa");
  EXPECT_EQ(lines[7], "00000058:Pop");
}

// After a valid PushThis, each block goes wrong: an unknown code (49), a string length that runs
// past the block, and a DCall missing its operands.
TEST_F(Printer, AnInstructionWithoutAPrintedFormStopsTheListing) {
  const Code bad[] = {
      {Op_PushThis, 49, Op_Halt},
      {Op_PushThis, Op_PushString, 400, 0, Op_Halt},  // text runs past the block
      {Op_PushThis, Op_DCall, 0},                     // cut short
  };
  for (const Code& c : bad) {
    std::vector<std::string> lines;
    try {
      PrintCode(c.data(), c.size(), lines);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), SJ("異常な命令が入っています"));
    }
    EXPECT_EQ(lines, std::vector<std::string>{"00000000:PushThis"}) << "earlier lines stay";
  }
}

}  // namespace
}  // namespace belno
