/*
 * Checks the opcode helper functions and the peephole pass, which rewrites a variable push
 * followed by Op_Deref into one fused opcode. Each case runs a word vector through OptimizeCode
 * and compares the resulting words. Only the opcode word changes; the operands and the following
 * Op_Deref stay where they were. Malformed blocks make the pass throw runtime_error, with a
 * message that ends in the number of the offending opcode.
 */
#include "vm/peephole.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text.h"
#include "vm/opcodes.h"

namespace belno {
namespace {

using Code = std::vector<uint32_t>;

// The vector is taken by value, so each case's input stays unchanged and can be compared against
// the result.
Code Optimized(Code c) {
  OptimizeCode(c.data(), c.size());
  return c;
}

TEST(Opcodes, NamesAndSizes) {
  EXPECT_EQ(OpcodeName(0), "Op_Pop");
  EXPECT_EQ(OpcodeName(13), "Op_Push_Deref");
  EXPECT_EQ(OpcodeName(44), "Op_InitForIn");
  EXPECT_EQ(OpcodeName(48), "Op_Halt");
  EXPECT_EQ(OpcodeName(49), "Invalid Code");
  // Padding rounds up to whole 4-byte words, with at least one word: 0 and 3 bytes give 4, and 4
  // bytes gives 8.
  EXPECT_EQ(PaddedStringLength(0), 4u);
  EXPECT_EQ(PaddedStringLength(3), 4u);
  EXPECT_EQ(PaddedStringLength(4), 8u);
  // The length word 8 covers two text words, so the instruction is four words long; with a limit
  // of 3 it does not fit and the result is 0.
  uint32_t str[] = {Op_PushString, 8, 0, 0};
  EXPECT_EQ(InstructionWords(str, 4), 4u);
  EXPECT_EQ(InstructionWords(str, 3), 0u);  // text runs past the block
}

TEST(Peephole, FusesVariablePushes) {
  struct Case {
    const char* what;
    Code in, out;
  } cases[] = {
      {"this field value", {Op_PushThis, Op_SMemberValPtr, 2, Op_Deref, Op_Halt},
       {Op_PushThis_SMemberValPtr_Deref, Op_SMemberValPtr, 2, Op_Deref, Op_Halt}},
      {"this field ref", {Op_PushThis, Op_SMemberValPtr, 2, Op_Subst, Op_Halt},
       {Op_PushThis_SMemberValPtr, Op_SMemberValPtr, 2, Op_Subst, Op_Halt}},
      {"this alone", {Op_PushThis, Op_Pop, Op_Halt}, {Op_PushThis, Op_Pop, Op_Halt}},
      {"local", {Op_LocalValPtr, 1, Op_Deref, Op_Halt}, {Op_LocalValPtr_Deref, 1, Op_Deref, Op_Halt}},
      {"arg", {Op_ArgValPtr, 0, Op_Deref, Op_Halt}, {Op_ArgValPtr_Deref, 0, Op_Deref, Op_Halt}},
      {"global", {Op_Push, 4, 1234, Op_Deref, Op_Halt}, {Op_Push_Deref, 4, 1234, Op_Deref, Op_Halt}},
      {"member by name", {Op_DMemberValPtr, 7, 0, Op_Deref, Op_Halt},
       {Op_DMemberValPtr_Deref, 7, 0, Op_Deref, Op_Halt}},
      // A constant whose payload happens to equal Op_Deref's number is not an instruction.
      {"payload 38", {Op_Push, 1, 38, Op_Pop, Op_Halt}, {Op_Push, 1, 38, Op_Pop, Op_Halt}},
      {"string skipped", {Op_PushString, 4, 38, Op_LocalValPtr, 0, Op_Deref, Op_Halt},
       {Op_PushString, 4, 38, Op_LocalValPtr_Deref, 0, Op_Deref, Op_Halt}},
  };
  // The whole vector is compared, so the operand words and the Op_Deref left in place are checked
  // too.
  for (const Case& c : cases) EXPECT_EQ(Optimized(c.in), c.out) << c.what;
}

// Fusion keeps every word in place, so the jump's operand must be 24 before and after.
TEST(Peephole, JumpOverFusedCodeKeepsItsOffset) {
  Code c = {Op_Jump, 24, Op_PushThis, Op_SMemberValPtr, 2, Op_Deref, Op_Pop, Op_Halt};
  Code o = Optimized(c);
  EXPECT_EQ(o[1], 24u);
  EXPECT_EQ(o[2], Op_PushThis_SMemberValPtr_Deref);
}

TEST(Peephole, RejectsAbnormalCode) {
  const std::string prefix = SJ("異常な命令が入っています:");
  struct Case {
    Code code;
    std::string message;
  } cases[] = {
      {{Op_LocalValPtr_Deref, 0, Op_Deref, Op_Halt}, prefix + "11"},  // already optimised
      {{Op_Push_Deref, 4, 0, Op_Deref, Op_Halt}, prefix + "13"},
      {{77, Op_Halt}, prefix + "77"},
      {{Op_Pop, Op_Pop}, prefix + "0"},      // no Op_Halt
      {{Op_PushString, 400, Op_Halt}, prefix + "2"},  // text longer than the block
  };
  // Reaching ADD_FAILURE means the pass accepted the block; each message is the prefix plus the
  // decimal opcode found, e.g. 77.
  for (Case& c : cases) {
    try {
      OptimizeCode(c.code.data(), c.code.size());
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace belno
