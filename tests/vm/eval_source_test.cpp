// Snippet evaluation with the real compiler, and the host code that runs snippets.
#include <gtest/gtest.h>

#include <string>

#include "compiler/eval_cache.h"
#include "script_support.h"
#include "vm/global_value.h"
#include "vm/globals.h"

namespace belno {
namespace {

using Snippets = testing::ScriptTest;

// EvalSnippet returns 0 when the snippet runs to its end. It returns 1 on a compile error, where
// nothing runs and one box is shown. It returns 2 on a runtime error, where statements before the
// error have taken effect and the rest have not.
TEST_F(Snippets, StatusIsZeroOneOrTwo) {
  EXPECT_EQ(EvalSnippet("extends Object; $_r = 40 + 2;"), 0);
  EXPECT_EQ(ValueToText(FindGlobal("$_r")), "42");
  EXPECT_EQ(EvalSnippet("extends Object; $_r = ;"), 1);  // a syntax error: nothing runs
  EXPECT_EQ(ValueToText(FindGlobal("$_r")), "42");
  ASSERT_EQ(boxes.size(), 1u);
  boxes.clear();
  EXPECT_EQ(EvalSnippet("extends Object; $_r = 1; $_r = $_r / 0; $_r = 3;"), 2);
  EXPECT_EQ(ValueToText(FindGlobal("$_r")), "1");
  EXPECT_EQ(boxes, std::vector<std::string>{SJ("0で除算しました")});
  // A snippet that waits for the next step is run again until it ends.
  EXPECT_EQ(EvalSnippet("extends Object; $_r = 0; while ($_r < 3) { $_r += 1; update(); }"), 0);
  EXPECT_EQ(ValueToText(FindGlobal("$_r")), "3");
}

// EvalExpression returns a pointer to the result value. A nested eval inside a snippet returns its
// own status, 0, which is stored in $_outer.
TEST_F(Snippets, EvalExpressionAndNestedEvaluation) {
  TValue* v = EvalExpression("1+2");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->tag, vkInt);
  EXPECT_EQ(v->i, 3);
  EXPECT_EQ(ValueToText(EvalExpression("\"a\" + 1.5")), "a1.5");
  // A snippet whose native evaluates another snippet.
  EXPECT_EQ(EvalSnippet("extends Object; $_outer = eval(\"extends Object; $_inner = 7;\");"), 0);
  EXPECT_EQ(ValueToText(FindGlobal("$_outer")), "0");
  EXPECT_EQ(ValueToText(FindGlobal("$_inner")), "7");
}

// The third piece fails on division by zero. The pieces before it have run, $_exec_checkPoint
// reads "2", and $_d is never set.
TEST_F(Snippets, AMultiEvaluatorProgramTellsWhereItStopped) {
  TMultiEvaluator program;
  program.Add("$_a = 1;");
  program.Add("$_b = 2;");
  program.Add("$_c = 1 / 0;");
  program.Add("$_d = 4;");
  EXPECT_EQ(EvalSnippet(program.Text()), 2);
  EXPECT_EQ(ValueToText(FindGlobal("$_exec_checkPoint")), "2");
  EXPECT_EQ(ValueToText(FindGlobal("$_b")), "2");
  EXPECT_EQ(FindGlobal("$_d")->tag, vkUnset);
}

// ScriptObject builds a BuiltInResource wrapper once and returns the same pointer after that.
// Destroying the resource runs the wrapper's onDestroy.
TEST_F(Snippets, ResourcesGetWrappersAndHearOfTheirDestruction) {
  Compile("BuiltInResource", R"(
extends Object;
constructor BuiltInResource(r) { res = r; }
function onDestroy() { print("destroyed"); }
)");
  auto* resource = new TGlobalValue("$_subject", "", "");
  usr->AddChild(resource);
  TValue* wrapper = resource->ScriptObject();
  ASSERT_EQ(wrapper->tag, vkObject);
  EXPECT_EQ(ObjectOf(*wrapper)->Class()->Name, "BuiltInResource");
  EXPECT_EQ(resource->ScriptObject(), wrapper) << "made once";
  DestroyResource(resource);
  EXPECT_EQ(out, std::vector<std::string>{"destroyed"});
}

// InitStep evaluates the third constructor argument as an expression and stores the result, "go1",
// in the global.
TEST_F(Snippets, GlobalInitialValuesAreEvaluated) {
  auto* global = new TGlobalValue("$_start", "", "\"go\" + 1");
  usr->AddChild(global);
  TInitContext ctx;
  global->InitStep(ctx);
  EXPECT_EQ(ValueToText(FindGlobal("$_start")), "go1");
}

}  // namespace
}  // namespace belno
