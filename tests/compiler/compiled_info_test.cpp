/*
 * Tests TCompiledInfo, a compiled code block with its symbol list: mapping code offsets back to
 * the source points TProgWriter recorded, relinking operands by the names stored in the symbols,
 * and writing to and reading from class-file records. The fixture installs a small resource tree
 * as ResourceRoot, with its usrglobal list as GlobalValueList, so that relink lookups of globals,
 * methods and classes resolve there. ForeignCode yields optimised code whose name-bearing operand
 * words are overwritten and whose class is cleared, so Relink has only the symbol list to restore
 * them from. The round-trip test then checks that a record read back compares equal and still
 * relinks.
 */
#include "vm/compiled_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "compiler/prog_writer.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "support/vm_fixture.h"
#include "vm/class_file_stream.h"
#include "vm/global_value.h"
#include "vm/globals.h"
#include "vm/opcodes.h"
#include "vm/peephole.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using testing::MakeClass;

// Turns signed indices and opcodes into the uint32_t type of the code words so they can be
// compared.
uint32_t U(int32_t i) {
  return static_cast<uint32_t>(i);
}

// root { usrglobal { $score }, classes { lang { Base, Sub extends Base } } }
class CompiledInfo : public testing::VmTest {
 protected:
  // Base gets a constructor, a normal f and a native nat; Sub defines only g. Sub therefore
  // reaches f, nat and the constructor through its superclass, as the relink checks expect.
  void SetUp() override {
    VmTest::SetUp();
    root = new TResourceList("", "");
    usrglobal = new TResourceList("usrglobal", "");
    auto* classes = new TResourceList("classes", "");
    auto* lang = new TResourceList("lang", "");
    root->AddChild(usrglobal);
    root->AddChild(classes);
    classes->AddChild(lang);
    ResourceRoot = root;
    GlobalValueList = usrglobal;
    base = MakeClass("Base", {"a"});
    base->DefineMethod(new TConstructor(base, InternSymbol("create")));
    base->DefineMethod(new TNormalFunction(base, InternSymbol("f")));
    base->DefineMethod(new TNativeFunction(base, InternSymbol("nat")));
    lang->AddChild(base);
    sub = MakeClass("Sub", {"b"}, base);
    sub->DefineMethod(new TNormalFunction(sub, InternSymbol("g")));
    lang->AddChild(sub);
  }
  void TearDown() override {
    DestroyResource(root);
    VmTest::TearDown();
  }

  TResourceList *root, *usrglobal;
  TRTTI *base, *sub;
};

// A point recorded before an emitted instruction applies from that instruction's offset onward.
// Lookups use the last point strictly before the queried offset, so offsets 0 and 4 get none,
// while 8 through 20 get 25, since the second point at 20 is not before 20.
TEST_F(CompiledInfo, SourcePositionIsTheLastPointBeforeTheInstruction) {
  TProgWriter w(sub);
  w.EmitPushThis();         // 0
  w.RecordPoint(sub, 25);   // from 4
  w.EmitPushInt(1);         // 4
  w.EmitPop();              // 16
  w.RecordPoint(sub, 140);  // from 20
  w.EmitPushThis();         // 20
  w.EmitHalt();             // 24
  auto info = w.Finish();
  EXPECT_EQ(info->SourcePosition(0), "none");
  EXPECT_EQ(info->SourcePosition(4), "none")
      << "a point at the instruction itself is not before it";
  EXPECT_EQ(info->SourcePosition(8), "classes.lang.Sub,25");
  EXPECT_EQ(info->SourcePosition(20), "classes.lang.Sub,25");
  // The pointer overload takes the address of a code word: word 6 is byte 24, and the last point
  // before it is 140.
  EXPECT_EQ(info->SourcePosition(info->Code.data() + 6), "classes.lang.Sub,140");
  EXPECT_EQ(info->SourceOffsetBefore(24), 140);
  EXPECT_EQ(info->SourceOffsetBefore(4), -1);
  // With no class, the position text falls back to "none" even where a point exists.
  info->Class = nullptr;
  EXPECT_EQ(info->SourcePosition(24), "none");
}

// Code as another run wrote it: every operand that names something of that run is
// garbage until it is relinked.
std::unique_ptr<TCompiledInfo> ForeignCode(TRTTI* cls) {
  TProgWriter w(cls);
  w.EmitPushValue(TValue::Make(vkRef, 0xDEAD0), "$score");  // 0
  w.EmitDeref();                                            // 12
  w.EmitPushThis();                                         // 16
  w.EmitSMemberValPtr(99, "b");                             // 20
  w.EmitDeref();                                            // 28
  w.EmitDMemberValPtr("zz");                                // 32
  w.EmitDCall("zz", 0);                                     // 44
  w.EmitPushThis();                                         // 60
  w.EmitSCall(77, 0, "G");                                  // 64
  w.EmitPushThis();                                         // 76
  w.EmitSuperCall(nullptr, 0, "f");                         // 80
  w.EmitPushThis();                                         // 92
  w.EmitSuperCall(nullptr, 0, "constructor");               // 96
  w.EmitPushThis();                                         // 108
  w.EmitNativeCall(nullptr, 0, "nat");                      // 112
  w.EmitPushFloat(0);                                       // 124
  w.EmitConstructor(cls, 0);                                // 136
  w.EmitIs(cls);                                            // 148
  w.EmitPushInt(5);                                         // 156
  w.EmitHalt();                                             // 168
  auto info = w.Finish();
  OptimizeCode(info->Code.data(), info->Code.size());  // class files hold optimised code
  // The indices are word positions, with bytes divided by 4. For example, word 6 is the member
  // operand after SMemberValPtr at byte 20 (word 5), and word 38 is the class operand after Is at
  // byte 148 (word 37). Words 40 and 41, from PushInt at byte 156, are left as written.
  for (uint32_t at : {2u, 6u, 9u, 13u, 18u, 22u, 26u, 30u, 36u, 38u}) info->Code[at] = 0x5A5A5A5A;
  // Clearing the class means Relink must set it again, which the next test checks.
  info->Class = nullptr;
  return info;
}

TEST_F(CompiledInfo, RelinkingLooksEveryOperandUpAgain) {
  auto info = ForeignCode(sub);
  info->Relink(sub);
  const auto& c = info->Code;
  EXPECT_EQ(info->Class, sub);
  // Word 0 keeps the opcode fused by OptimizeCode. Words 1 and 2 hold the pushed TValue, which is
  // copied out byte-wise to read its tag and target.
  EXPECT_EQ(c[0], U(Op_Push_Deref)) << "the fused form is relinked too";
  TValue pushed;
  std::memcpy(&pushed, &c[1], 8);
  EXPECT_EQ(pushed.tag, vkRef);
  EXPECT_EQ(pushed.RefTarget(), FindGlobal("$score")) << "the slot of this run";
  EXPECT_EQ(c[6], U(sub->FieldIndex(InternSymbol("b"))));
  EXPECT_EQ(c[9], U(InternSymbol("zz")));
  EXPECT_EQ(c[10], 0u) << "lookup cache cleared";
  EXPECT_EQ(c[13], U(InternSymbol("zz")));
  EXPECT_EQ(c[18], U(sub->MethodIndex("g")));
  // Super and native calls hold the low word of the target method's address, compared with
  // LowAddress. The super calls resolve in Base, Sub's superclass, while nat is looked up through
  // Sub.
  EXPECT_EQ(c[22], LowAddress(base->FindMethod("f")));
  EXPECT_EQ(c[26], LowAddress(base->ConstructorMethod()));
  EXPECT_EQ(c[30], LowAddress(sub->FindMethod("nat")));
  EXPECT_EQ(c[36], LowAddress(sub));
  EXPECT_EQ(c[38], LowAddress(sub));
  EXPECT_EQ(c[40], U(vkInt)) << "plain constants are left alone";
  EXPECT_EQ(c[41], 5u);
}

// Each case emits one name-bearing instruction, then relinks with Base renamed. The error must
// name the kind of lookup and what was missing. Some cases fail whatever Base is called: gone
// exists nowhere, g is defined only in Sub and is not native.
TEST_F(CompiledInfo, RelinkingFailsOnNamesThatAreGone) {
  struct Case {
    const char* what;
    std::function<void(TProgWriter&)> emit;
    std::string message;
  } cases[] = {
      {"global", [](TProgWriter& w) { w.EmitPushValue(TValue::Make(vkRef, 0), "nowhere"); },
       SJ("値") + "nowhere" + SJ("が見つかりません")},
      {"method", [](TProgWriter& w) { w.EmitSCall(0, 0, "gone"); },
       SJ("メソッド") + "gone" + SJ("が見つかりません")},
      {"super method", [](TProgWriter& w) { w.EmitSuperCall(nullptr, 0, "g"); },
       SJ("メソッドsuper.") + "g" + SJ("が見つかりません")},
      {"super native", [](TProgWriter& w) { w.EmitSuperCall(nullptr, 0, "nat"); },
       SJ("メソッドsuper.") + "nat" + SJ("が見つかりません")},
      {"native", [](TProgWriter& w) { w.EmitNativeCall(nullptr, 0, "g"); },
       SJ("nativeメソッド") + "g" + SJ("が見つかりません")},
      {"class", [this](TProgWriter& w) { w.EmitConstructor(base, 0); },
       SJ("クラス") + "classes.lang.Base" + SJ("が見つかりません")},
  };
  for (const Case& c : cases) {
    TProgWriter w(sub);
    c.emit(w);
    w.EmitHalt();
    auto info = w.Finish();
    base->Name = "Renamed";  // the recorded path no longer leads anywhere
    try {
      info->Relink(sub);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    // The name is restored before the next case, so only the current relink sees the renamed
    // class.
    base->Name = "Base";
  }
}

TEST_F(CompiledInfo, RelinkingRefusesPositionsThatHoldAnotherInstruction) {
  TProgWriter w(sub);
  w.EmitPushThis();
  w.EmitSCall(0, 0, "g");
  w.EmitHalt();
  auto info = w.Finish();
  // Word 1 is where the symbol entry for g expects the SCall opcode, after the one-word PushThis.
  // Putting another opcode there must make relink refuse the entry.
  info->Code[1] = Op_Pop;  // damaged
  EXPECT_THROW(info->Relink(sub), std::runtime_error);
  TSymInfoList bogus;
  // A symbol at byte 4000 lies beyond the few words of code, and relink must refuse it rather than
  // patch outside the block.
  bogus.AddSymInfo(Op_DCall, 4000, "x");  // past the end
  info->Symbols = std::move(bogus);
  EXPECT_THROW(info->Relink(sub), std::runtime_error);
}

TEST_F(CompiledInfo, TheClassFileRecordRoundTrips) {
  auto info = ForeignCode(sub);
  // An extra point symbol checks that points survive the record with their offset text and
  // position.
  info->Symbols.AddSymInfo(Op_Point, 16, "123");
  TClassFileWriter out;
  info->WriteTo(out);
  TClassFileReader in(out.Bytes());
  TCompiledInfo back;
  back.ReadFrom(in);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(std::vector<uint32_t>(back.Code.begin(), back.Code.end()),
            std::vector<uint32_t>(info->Code.begin(), info->Code.end()));
  std::vector<std::string> a, b;
  info->Describe(a);
  back.Describe(b);
  EXPECT_EQ(a, b);
  ASSERT_EQ(back.Symbols.Points().size(), 1u);
  EXPECT_EQ(back.Symbols.Points()[0].Offset, "123");
  EXPECT_EQ(back.Symbols.Points()[0].Position, 16);
  back.Relink(sub);
  // A record cut anywhere raises instead of reading garbage.
  for (size_t cut : {size_t(2), size_t(9), out.Bytes().size() - 1}) {
    TClassFileReader shorter(out.Bytes().substr(0, cut));
    TCompiledInfo partial;
    EXPECT_THROW(partial.ReadFrom(shorter), std::runtime_error) << cut;
  }
}

// A method whose code block was edited down to nothing reads back as an empty block
// (the sanitizer build caught a null buffer handed to memcpy here).
TEST_F(CompiledInfo, AnEmptyCodeBlockReadsBack) {
  // A default TCompiledInfo has no code. Writing and reading it must use up the whole record and
  // give back an empty block.
  TCompiledInfo empty;
  TClassFileWriter out;
  empty.WriteTo(out);
  TClassFileReader in(out.Bytes());
  TCompiledInfo back;
  back.ReadFrom(in);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_TRUE(back.Code.empty());
}

}  // namespace
}  // namespace belno
