/*
 * Tests TProgWriter, which appends instruction words to a buffer that doubles when full. It keeps
 * a write position (Tell) apart from the end of the code, so jumps can be patched in place. It
 * records a symbol element for each named or constant operand, and Finish hands over the code and
 * the symbols and then empties the writer. Most tests emit through a writer and compare the word
 * vector Finish returns with the expected encoding. Written wraps that emit, finish and copy
 * sequence using a writer with no class.
 */
#include "compiler/prog_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/vm_fixture.h"
#include "vm/opcodes.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using Words = std::vector<uint32_t>;

// The code is copied out so that the returned vector outlives the compiled info Finish hands back.
Words CodeOf(const TCompiledInfo& info) {
  return Words(info.Code.begin(), info.Code.end());
}

Words Written(const std::function<void(TProgWriter&)>& emit) {
  TProgWriter w(nullptr);
  emit(w);
  return CodeOf(*w.Finish());
}

// Lets negative offsets and values appear in word vectors, e.g. U(-4) is 0xFFFFFFFC.
uint32_t U(int32_t i) {
  return static_cast<uint32_t>(i);
}

using Writer = testing::VmTest;

TEST_F(Writer, TheBufferDoublesAndKeepsWhatWasWritten) {
  TProgWriter w(nullptr);
  // The buffer starts at 256 bytes. Each PushThis is one 4-byte word, so 64 of them fill it
  // exactly without growing it.
  EXPECT_EQ(w.Capacity(), 256);
  for (int i = 0; i < 64; ++i) w.EmitPushThis();  // 256 bytes exactly
  EXPECT_EQ(w.Capacity(), 256);
  EXPECT_EQ(w.End(), 256);
  // The Pop would start at byte 256, which no longer fits, so capacity doubles to 512 and the end
  // moves to 260.
  w.EmitPop();  // the 257th byte
  EXPECT_EQ(w.Capacity(), 512);
  EXPECT_EQ(w.End(), 260);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(w.Buffer()[i * 4], Op_PushThis) << i;
  EXPECT_EQ(w.Buffer()[256], Op_Pop);
  // 64 pushes plus the pop.
  EXPECT_EQ(w.InstrCount(), 65);
  EXPECT_EQ(w.BytesWritten(), 260);
  auto info = w.Finish();
  EXPECT_EQ(info->Size(), 260);
  EXPECT_EQ(info->Code.back(), U(Op_Pop));
}

TEST_F(Writer, APatchedJumpLeavesTheEndAlone) {
  TProgWriter w(nullptr);
  // Tell is the write position. The jump's start is kept so its placeholder offset can be patched
  // later.
  int32_t j = w.Tell();
  w.EmitJumpZero(0);
  w.EmitPushInt(7);
  w.EmitPop();
  int32_t end = w.End();
  // JumpZero (8 bytes), PushInt (12) and Pop (4) end at 24. Patching rewrites 8 bytes inside that
  // code without moving the end or the write position.
  w.PatchJump(j, w.Tell());
  EXPECT_EQ(w.End(), end);
  EXPECT_EQ(w.Tell(), end);
  EXPECT_EQ(w.InstrCount(), 4) << "rewrites count as instructions";
  // BytesWritten also counts the 8 bytes the patch rewrote: 24 + 8.
  EXPECT_EQ(w.BytesWritten(), end + 8);
  // Seek back, rewrite by hand, return.
  w.Seek(j);
  // After a Seek, emitting overwrites the jump in place. Tell moves to j + 8 and End is untouched.
  w.EmitJump(-4);
  EXPECT_EQ(w.Tell(), j + 8);
  // SeekEnd returns the write position to the end so later instructions are appended.
  w.SeekEnd();
  EXPECT_EQ(w.Tell(), end);
  Words code = CodeOf(*w.Finish());
  EXPECT_EQ(code[0], U(Op_Jump));
  EXPECT_EQ(code[1], U(-4));
}

// The trace runs as follows. PushThis is at 0, Jump_Or at 4 and the second PushThis at 12, so the
// patch target is 16 and the stored offset is 16 - 4 = 12. Pop is at 16, Tell is then 20, and the
// backward jump gets 16 - 20 = -4.
TEST_F(Writer, PatchingWritesTheOffsetFromTheJumpItself) {
  Words code = Written([](TProgWriter& w) {
    w.EmitPushThis();
    int32_t j = w.Tell();
    w.EmitJumpOr(0);
    w.EmitPushThis();
    w.PatchJump(j, w.Tell());
    int32_t back = w.Tell();
    w.EmitPop();
    w.EmitJump(back - w.Tell());
  });
  EXPECT_EQ(code, (Words{Op_PushThis, Op_Jump_Or, 12, Op_PushThis, Op_Pop, Op_Jump, U(-4)}));
}

// A string is written as a byte length word followed by its bytes in little-endian words. The
// length is always a whole number of words and always leaves at least one zero byte after the
// text. So "" and "abc" take 4 bytes, while "abcd" needs 8 and gets a trailing zero word.
TEST_F(Writer, StringLiteralsArePaddedToWholeWords) {
  struct Case {
    std::string text;
    Words words;
  } cases[] = {
      {"", {Op_PushString, 4, 0}},
      {"abc", {Op_PushString, 4, 'a' | 'b' << 8 | 'c' << 16}},
      {"abcd", {Op_PushString, 8, 'a' | 'b' << 8 | 'c' << 16 | U('d') << 24, 0}},
      {"abcde", {Op_PushString, 8, 'a' | 'b' << 8 | 'c' << 16 | U('d') << 24, 'e'}},
  };
  for (const Case& c : cases) {
    Words code = Written([&](TProgWriter& w) { w.EmitPushString(c.text); });
    EXPECT_EQ(code, c.words) << '"' << c.text << '"';
    // The decoder must agree with the writer on the literal's length, or it would step into the
    // middle of the string.
    EXPECT_EQ(InstructionWords(code.data(), static_cast<uint32_t>(code.size())), code.size());
  }
  // Bytes of every value, NULs inside included, are kept as they are.
  Words code = Written([](TProgWriter& w) { w.EmitPushString(std::string("\x81\\\0z", 4)); });
  EXPECT_EQ(code, (Words{Op_PushString, 8, 0x81 | '\\' << 8 | U('z') << 24, 0}));
}

// Each case emits through a fresh writer. Dynamic members and DCall write the interned symbol
// followed by a zero word, and "F" gives the same symbol as "f". Classes and functions are written
// as their low addresses, and a float as its raw bit pattern.
TEST_F(Writer, EveryInstructionHasItsEncoding) {
  TRTTI* cls = testing::MakeClass("Enc", {});
  auto* fn = new TNormalFunction(cls, InternSymbol("f"));
  cls->AddMethod(fn);
  const uint32_t f = InternSymbol("f");
  const uint32_t classAddr = LowAddress(cls), fnAddr = LowAddress(fn);
  float half = 0.5f;
  uint32_t halfBits;
  // The float operand is compared bit for bit through memcpy.
  std::memcpy(&halfBits, &half, 4);
  struct Case {
    const char* what;
    std::function<void(TProgWriter&)> emit;
    Words words;
  } cases[] = {
      {"pop", [](TProgWriter& w) { w.EmitPop(); }, {Op_Pop}},
      {"int", [](TProgWriter& w) { w.EmitPushInt(-2); }, {Op_Push, vkInt, U(-2)}},
      {"float", [](TProgWriter& w) { w.EmitPushFloat(0.5f); }, {Op_Push, vkFloat, halfBits}},
      {"null", [](TProgWriter& w) { w.EmitPushValue(TValue::Null(), ""); }, {Op_Push, vkNull, 0}},
      {"this", [](TProgWriter& w) { w.EmitPushThis(); }, {Op_PushThis}},
      {"smember", [](TProgWriter& w) { w.EmitSMemberValPtr(3, "x"); }, {Op_SMemberValPtr, 3}},
      {"dmember", [](TProgWriter& w) { w.EmitDMemberValPtr("f"); }, {Op_DMemberValPtr, f, 0}},
      {"local", [](TProgWriter& w) { w.EmitLocalValPtr(2); }, {Op_LocalValPtr, 2}},
      {"arg", [](TProgWriter& w) { w.EmitArgValPtr(1); }, {Op_ArgValPtr, 1}},
      {"dcall", [](TProgWriter& w) { w.EmitDCall("F", 2); }, {Op_DCall, 2, f, 0}},
      {"scall", [](TProgWriter& w) { w.EmitSCall(5, 1, "f"); }, {Op_SCall, 1, 5}},
      {"super", [&](TProgWriter& w) { w.EmitSuperCall(fn, 0, "f"); }, {Op_SuperCall, 0, fnAddr}},
      {"native", [&](TProgWriter& w) { w.EmitNativeCall(fn, 3, "f"); }, {Op_NativeCall, 3, fnAddr}},
      {"new", [&](TProgWriter& w) { w.EmitConstructor(cls, 4); }, {Op_Constructor, 4, classAddr}},
      {"is", [&](TProgWriter& w) { w.EmitIs(cls); }, {Op_Is, classAddr}},
      {"not neg deref",
       [](TProgWriter& w) { w.EmitNot(), w.EmitNeg(), w.EmitDeref(); },
       {Op_Not, Op_Neg, Op_Deref}},
      {"ret halt", [](TProgWriter& w) { w.EmitRet(), w.EmitHalt(); }, {Op_Ret, Op_Halt}},
      {"for-in",
       [](TProgWriter& w) { w.EmitInitForIn(), w.EmitDoForIn(16), w.EmitClearForIn(); },
       {Op_InitForIn, Op_DoForIn, 16, Op_ClearForIn}},
      {"jumps",
       [](TProgWriter& w) { w.EmitJump(-8), w.EmitJumpZero(8), w.EmitJumpAnd(0), w.EmitJumpOr(4); },
       {Op_Jump, U(-8), Op_JumpZero, 8, Op_Jump_And, 0, Op_Jump_Or, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.emit), c.words) << c.what;
  DestroyResource(cls);
}

// Each operator text becomes a single opcode word. A text missing from the table, such as "*=",
// throws invalid_argument and writes nothing.
TEST_F(Writer, OperatorTextsMapToTheirInstructions) {
  const std::pair<const char*, Opcode> table[] = {
      {"!=", Op_NEQ}, {"%", Op_Mod},       {"&&", Op_And}, {"*", Op_Mul},
      {"+", Op_Add},  {"+=", Op_AddSubst}, {"-", Op_Sub},  {"-=", Op_SubSubst},
      {"/", Op_Div},  {"<", Op_LT},        {"<=", Op_LTE}, {"=", Op_Subst},
      {"==", Op_EQ},  {">", Op_GT},        {">=", Op_GTE}, {"||", Op_Or},
  };
  for (const auto& [text, op] : table)
    EXPECT_EQ(Written([&](TProgWriter& w) { w.EmitOperator(text); }), Words{U(op)}) << text;
  TProgWriter w(nullptr);
  EXPECT_THROW(w.EmitOperator("*="), std::invalid_argument);
  EXPECT_EQ(w.End(), 0);
}

// An object value has no constant encoding. The error comes before any word or symbol element is
// written.
TEST_F(Writer, ObjectsCannotBeConstants) {
  TProgWriter w(nullptr);
  TValue obj = TValue::Make(vkObject, 0);
  try {
    w.EmitPushValue(obj, "");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "WritePush Error");
  }
  EXPECT_EQ(w.End(), 0) << "nothing half-written";
  EXPECT_TRUE(w.Symbols().Elements().empty());
}

// Offsets are traced as follows. Each SCall is 3 words, so the calls sit at 4, 20 and 36 and the
// DCall at 48. The DCall takes 4 words, so the pushes start at 64 and 76 and the point is recorded
// at 88. Elements are grouped by opcode kind and text in order of first use, and both constants
// share one element with empty text.
TEST_F(Writer, SymbolsGroupByKindAndText) {
  TProgWriter w(nullptr);
  w.EmitPushThis();
  w.EmitSCall(0, 0, "f");  // at 4
  w.EmitPushThis();
  w.EmitSCall(1, 0, "g");  // at 20
  w.EmitPushThis();
  w.EmitSCall(0, 0, "f");  // at 36
  w.EmitDCall("f", 0);     // another kind: its own element
  w.EmitPushInt(1);
  w.EmitPushInt(2);  // constants share the element with empty text
  w.RecordPoint(nullptr, 17);
  w.EmitPop();
  const auto& e = w.Symbols().Elements();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].Kind, Op_SCall);
  EXPECT_EQ(e[0].Text, "f");
  EXPECT_EQ(e[0].Positions, (std::vector<int32_t>{4, 36}));
  EXPECT_EQ(e[1].Text, "g");
  EXPECT_EQ(e[1].Positions, (std::vector<int32_t>{20}));
  EXPECT_EQ(e[2].Kind, Op_DCall);
  EXPECT_EQ(e[3].Kind, Op_Push);
  EXPECT_EQ(e[3].Positions, (std::vector<int32_t>{64, 76}));
  ASSERT_EQ(w.Symbols().Points().size(), 1u);
  // The point keeps its offset argument as text, together with the write position at the time of
  // recording.
  EXPECT_EQ(w.Symbols().Points()[0].Offset, "17");
  EXPECT_EQ(w.Symbols().Points()[0].Position, 88);
  std::vector<std::string> lines;
  w.Symbols().Describe(lines);
  // Describe writes one line per recorded position: two for f, one for g, one for the DCall and
  // two for the constants.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "op=Op_SCall ,addr=4 ,info=f");
  EXPECT_EQ(lines[1], "op=Op_SCall ,addr=36 ,info=f");
  EXPECT_EQ(lines[3], "op=Op_DCall ,addr=48 ,info=f");
  EXPECT_EQ(lines[5], "op=Op_Push ,addr=76 ,info=");
}

// Finish moves the class, the code and both symbol tables into the result and leaves the writer
// empty and ready for reuse.
TEST_F(Writer, FinishHandsEverythingOverAndEmptiesTheWriter) {
  TRTTI* cls = testing::MakeClass("Fin", {});
  TProgWriter w(cls);
  w.RecordPoint(cls, 3);
  w.EmitDMemberValPtr("m");
  w.EmitHalt();
  auto info = w.Finish();
  EXPECT_EQ(info->Class, cls);
  // DMemberValPtr takes 3 words (symbol and zero cache) and Halt takes 1, giving 16 bytes.
  EXPECT_EQ(info->Size(), 16);
  EXPECT_EQ(info->Symbols.Elements().size(), 1u);
  EXPECT_EQ(info->Symbols.Points().size(), 1u);
  EXPECT_EQ(w.End(), 0);
  EXPECT_EQ(w.Tell(), 0);
  EXPECT_TRUE(w.Symbols().Elements().empty());
  EXPECT_TRUE(w.Symbols().Points().empty());
  // Instructions store addresses as single words, so the handed-over code must lie in the low
  // arena.
  EXPECT_TRUE(IsLowArenaAddress(LowAddress(info->Code.data()))) << "code addresses fit a word";
  info.reset();
  DestroyResource(cls);
}

}  // namespace
}  // namespace belno
