// Snippet evaluation with a stand-in compiler that knows a few texts by heart.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <vector>
#include <string>

#include "compiler/eval_cache.h"
#include "interp_support.h"
#include "vm/compile_class.h"
#include "vm/global_value.h"
#include "vm/globals.h"
#include "vm/low_memory.h"

namespace belno {
namespace {

using testing::Asm;

// Source text -> the main code it compiles to; texts not listed fail to compile.
std::map<std::string, std::function<void(Asm&)>>* programs = nullptr;
std::vector<std::string> compiledNames;

// Returns true when the text fails and false when it compiled. An unknown text marks the class as
// failed and, if asked, reports the error prefix followed by the text itself. A known text makes
// the class a direct subclass of Object and fills its main code from the registered lambda.
bool StandInCompiler(TRTTI* cls, const std::string& source, bool showErrors) {
  compiledNames.push_back(cls->Name);
  auto it = programs->find(source);
  if (it == programs->end()) {
    cls->CompileFailed = true;
    if (showErrors) ReportErrorNoTrace(SJ("文法エラー:") + source, true);
    return true;
  }
  // The superclass is set before the two inherit calls, the same order NewClass in the test kernel
  // uses.
  cls->SuperClass = ObjectClass;
  cls->InheritMethods();
  cls->InheritFields();
  Asm a(cls);
  it->second(a);
  // Finish appends the halt and fuses instruction pairs; release hands the compiled block to the
  // class.
  cls->Info = a.Finish().release();
  cls->Compiled = true;
  return false;
}

class Eval : public testing::InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    programs = &programs_;
    compiledNames.clear();
    savedHook_ = CompileClassHooks().compile;
    CompileClassHooks().compile = &StandInCompiler;
  }
  void TearDown() override {
    CompileClassHooks().compile = savedHook_;
    programs = nullptr;
    InterpTest::TearDown();
  }

  // $name = <push>
  void EmitSetGlobal(Asm& a, const std::string& name, const std::function<void()>& push) {
    // FindGlobal makes the global on first use, so a global nothing has set yet still has a slot
    // to point at. The final pop drops the assignment's value, so the statement leaves the stack
    // as it found it.
    a.w.EmitPushValue(TValue::Ref(FindGlobal(name)), name);
    push();
    a.w.EmitOperator("=");
    a.w.EmitPop();
  }

  std::map<std::string, std::function<void(Asm&)>> programs_;

 private:
  CompileClassProc savedHook_ = nullptr;
};

TEST_F(Eval, EachEvaluationCompilesAFreshTemporaryClass) {
  programs_["print(this);"] = [&](Asm& a) { EmitPrint(a, [&] { a.w.EmitPushThis(); }); };
  // The counter is read before the first evaluation: if it is 5, the two classes are eval5 and
  // eval6, as the print of this shows before its '@'.
  int32_t first = EvalCache().Counter;
  EXPECT_EQ(EvalSnippet("print(this);"), 0);
  EXPECT_EQ(EvalSnippet("print(this);"), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].substr(0, out[0].find('@')), "eval" + std::to_string(first));
  EXPECT_EQ(out[1].substr(0, out[1].find('@')), "eval" + std::to_string(first + 1));
  // Nothing is cached by text: the same snippet compiles twice.
  EXPECT_TRUE(EvalCache().Entries.empty());
  EXPECT_FALSE(EvalCache().LastFailed);
}

// Status 0 means compiled and ran, 1 failed to compile, 2 failed while running.
TEST_F(Eval, StatusTellsWhetherTheTextCompiledAndRan) {
  programs_["$_r=1;"] = [&](Asm& a) { EmitSetGlobal(a, "$_r", [&] { a.w.EmitPushInt(1); }); };
  programs_["$_r=1/0;"] = [&](Asm& a) {
    EmitSetGlobal(a, "$_r", [&] {
      a.w.EmitPushInt(1);
      a.w.EmitPushInt(0);
      a.w.EmitOperator("/");
    });
  };
  // Suspends twice, then sets the result: run again until it halts.
  programs_["update();update();$_r=3;"] = [&](Asm& a) {
    EmitNative(a, "suspend");
    EmitNative(a, "suspend");
    EmitSetGlobal(a, "$_r", [&] { a.w.EmitPushInt(3); });
  };
  // Set beforehand to show that the evaluation gives the caller's preemption flag back after its
  // own run.
  Preempted = true;
  EXPECT_EQ(EvalSnippet("$_r=1;"), 0);
  EXPECT_EQ(FindGlobal("$_r")->i, 1);
  EXPECT_TRUE(Preempted) << "the caller's flag is kept";
  EXPECT_EQ(EvalSnippet("$_r=2 +;"), 1);  // nothing runs, the result global keeps its value
  EXPECT_TRUE(EvalCache().LastFailed);
  EXPECT_EQ(FindGlobal("$_r")->i, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{SJ("文法エラー:") + "$_r=2 +;"});
  EXPECT_EQ(EvalSnippet("$_r=1/0;"), 2);
  EXPECT_EQ(boxes.back(), SJ("0で除算しました"));
  // Status 0 with $_r at 3 holds only if the evaluation reran the suspended process to its halt.
  EXPECT_EQ(EvalSnippet("update();update();$_r=3;"), 0);
  EXPECT_EQ(FindGlobal("$_r")->i, 3);
}

// With the script memory full, even the snippet's class record cannot be made: the
// evaluation fails and says why instead of throwing past its caller.
TEST_F(Eval, ASnippetFailsCleanlyWhenScriptMemoryIsFull) {
  programs_["$_r=1;"] = [&](Asm& a) { EmitSetGlobal(a, "$_r", [&] { a.w.EmitPushInt(1); }); };
  // One megabyte per block: 1 << 20 is 1048576 bytes.
  constexpr size_t kBlock = 1 << 20;
  std::vector<void*> filler;
  try {
    // Takes blocks until LowAlloc throws bad_alloc, its signal that the arena is full.
    for (;;) filler.push_back(LowAlloc(kBlock));
  } catch (const std::bad_alloc&) {
  }
  // What is left is less than a block, in the last chunk and in blocks freed earlier:
  // take it in pieces of every small size.
  std::vector<std::pair<void*, size_t>> crumbs;
  // 256 sizes from 16 to 4096 bytes, each drained until it throws, so even small requests find
  // nothing.
  for (size_t size = 16; size <= 4096; size += 16) {
    try {
      for (;;) crumbs.emplace_back(LowAlloc(size), size);
    } catch (const std::bad_alloc&) {
    }
  }
  // Cleared so the last box can only come from this evaluation.
  boxes.clear();
  int status = 0;
  EXPECT_NO_THROW(status = EvalSnippet("$_r=1;"));
  // Everything goes back before the checks, so an ASSERT that returns early cannot leave the arena
  // full for TearDown's leak check. Each piece is freed with the size it was taken with.
  for (auto [p, size] : crumbs) LowFree(p, size);
  for (void* p : filler) LowFree(p, kBlock);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(EvalCache().LastFailed);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("script memory exhausted"), std::string::npos) << boxes.back();
  // Memory back, snippets run again.
  EXPECT_EQ(EvalSnippet("$_r=1;"), 0);
}

TEST_F(Eval, ASnippetThatNeverEndsIsStopped) {
  programs_["while(1);"] = [&](Asm& a) {
    int32_t top = a.Here();
    a.w.EmitPushInt(1);
    a.w.EmitPop();
    a.JumpBack(top);
  };
  // The loop never halts, so only the instruction limit ends it, as a run-time failure with status
  // 2.
  EXPECT_EQ(EvalSnippet("while(1);"), 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], SJ("スクリプトが10000000命令を実行しても終わらないため中断しました"));
}

TEST_F(Eval, EvalExpressionLeavesItsValueInTheScratchGlobal) {
  programs_["extends Object; $_tmp_valueOf=1+2;"] = [&](Asm& a) {
    EmitSetGlobal(a, "$_tmp_valueOf", [&] {
      a.w.EmitPushInt(1);
      a.w.EmitPushInt(2);
      a.w.EmitOperator("+");
    });
  };
  // The result points at the global's own slot, read after the snippet ran.
  TValue* v = EvalExpression("1+2");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->tag, vkInt);
  EXPECT_EQ(v->i, 3);
}

TEST_F(Eval, ASnippetThatKeepsItsOwnObjectKeepsItsClassAlive) {
  programs_["$_keep=this;"] = [&](Asm& a) {
    EmitSetGlobal(a, "$_keep", [&] { a.w.EmitPushThis(); });
  };
  programs_["$_keep.print(1);"] = [&](Asm& a) {
    EmitPrint(a, [&] {
      a.w.EmitPushValue(TValue::Ref(FindGlobal("$_keep")), "$_keep");
      a.w.EmitDeref();
    });
  };
  EXPECT_EQ(EvalSnippet("$_keep=this;"), 0);
  TValue* keep = FindGlobal("$_keep");
  ASSERT_EQ(keep->tag, vkObject);
  // Held by the global alone once the evaluation has ended.
  EXPECT_EQ(ObjectOf(*keep)->refCount, 1);
  EXPECT_EQ(EvalSnippet("$_keep.print(1);"), 0);  // the object and its class still work
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].substr(0, 4), "eval");
  // Drops the last reference to the instance of the temporary class.
  StoreNull(keep);
  // "$_r=0;" is not in programs_, so compiling it fails and the status is 1.
  EXPECT_EQ(EvalSnippet("$_r=0;"), 1);  // the next evaluation frees the class
}

TEST_F(Eval, HostCodeRunsSnippetsThroughTheHooks) {
  // A global's initial value, as class initialisation sets it.
  programs_["$_init=5;"] = [&](Asm& a) { EmitSetGlobal(a, "$_init", [&] { a.w.EmitPushInt(5); }); };
  // Creates $_init, so the global list has a TGlobalValue child to look up.
  FindGlobal("$_init");
  auto* global = dynamic_cast<TGlobalValue*>(GlobalValueList->FindChild("$_init"));
  ASSERT_NE(global, nullptr);
  global->InitText = "5";
  TInitContext ctx;
  // InitStep evaluates its InitText through the script hooks; "$_init=5;" is the snippet it must
  // produce from the text "5".
  global->InitStep(ctx);
  EXPECT_EQ(FindGlobal("$_init")->i, 5);
}

TEST(MultiEvaluator, NumbersEveryStatementAfterItsLine) {
  // No fixture is needed, because the evaluator only builds text.
  TMultiEvaluator m;
  m.Add("a();");
  m.Add("b();");
  // The first line is fixed. Each Add appends its statement, a CRLF and a checkpoint set to its
  // own 1-based number, so the checkpoint's value tells how far a run got.
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"extends Object; $_exec_checkPoint=-1;",
                                               "a();\r\n$_exec_checkPoint=1;",
                                               "b();\r\n$_exec_checkPoint=2;"}));
  EXPECT_EQ(m.Text(),
            "extends Object; $_exec_checkPoint=-1;\r\na();\r\n$_exec_checkPoint=1;\r\n"
            "b();\r\n$_exec_checkPoint=2;\r\n");
}

}  // namespace
}  // namespace belno
