// Kernel natives that scripts alone cannot reach: class values, design mode, the
// debugger's break, generator attributes, marking, and the player's exit.
#include <gtest/gtest.h>

#include "booted_kernel.h"
#include "natives/kernel_array_natives.h"
#include "natives/kernel_object_natives.h"
#include "natives/key_frame.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "vm/collector_hooks.h"
#include "vm/interpreter.h"
#include "vm/kernel_classes.h"
#include "vm/rtti.h"
#include "vm/value_list.h"

namespace belno {
namespace {

using testing::KernelTest;

// An empty fixture: each test gets KernelTest's own capture of boxes and lines and a cleared
// runtime error, against the one shared kernel.
class KernelNatives : public KernelTest {};

// native_is takes a class record as a host value, as the compiler's class values are.
TEST_F(KernelNatives, IsTestsTheReceiversClassAgainstAClassRecord) {
  // Each row runs a snippet extending superclass and asks whether it is a cls; an Array snippet
  // against ObjectClass gives 1 through the superclass chain, while an Object snippet against
  // ArrayClass gives 0.
  struct Case {
    const char* superclass;
    TRTTI* cls;
    const char* expected;
  } cases[] = {
      {"Object", ObjectClass, "1"},
      {"Object", ArrayClass, "0"},
      {"classes.lang.Array", ArrayClass, "1"},
      {"classes.lang.Array", ObjectClass, "1"},
      {"classes.lang.Array", StringClass, "0"},
  };
  for (const Case& c : cases) {
    // The class value reaches the snippet through the global $_1, and the answer comes back as
    // display text in $_r.
    SetGlobalValue("$_1", c.cls->ClassValue);
    ASSERT_EQ(Eval(std::string("extends ") + c.superclass + ";\n$_r = native_is($_1);\n"), 0);
    EXPECT_EQ(Global("$_r"), c.expected) << c.superclass << " is " << c.cls->Name;
  }
  // A host value that names no class record is never read as one.
  SetGlobalValue("$_1", TValue::Make(vkHost, LowAddress(ResourceRoot)));
  // ResourceRoot is a resource but no class record, so native_is must answer 0 and raise no box.
  ASSERT_EQ(Eval("extends Object;\n$_r = native_is($_1);\n"), 0);
  EXPECT_EQ(Global("$_r"), "0");
  EXPECT_TRUE(boxes.empty());
}

// A held key reads 1, 2 in design mode, where each getkey(32) polls again, but 1, 1 otherwise,
// where the getkey() call without arguments fixes the frame that both reads see.
TEST_F(KernelNatives, GetkeyPollsEveryReadInDesignMode) {
  platform::ReleaseAllKeys();
  platform::SetKeyDown(32, true);
  natives::KeyFrame().Reset();
  DesignMode = true;
  ASSERT_EQ(Eval("extends Object;\ngetkey();\n$_r = getkey(32) + \",\" + getkey(32);\n"), 0);
  DesignMode = false;
  EXPECT_EQ(Global("$_r"), "1,2");
  natives::KeyFrame().Reset();
  ASSERT_EQ(Eval("extends Object;\ngetkey();\n$_r = getkey(32) + \",\" + getkey(32);\n"), 0);
  EXPECT_EQ(Global("$_r"), "1,1");
  platform::ReleaseAllKeys();
  natives::KeyFrame().Reset();
}

TEST_F(KernelNatives, KeysReadZeroWhileInactiveIfTheProjectSaysSo) {
  platform::SetKeyDown(65, true);
  natives::KeyFrame().Reset();
  Host().keysOffWhenInactive = true;
  // With keysOffWhenInactive set, an inactive application reads a held key as 0; once the
  // application is active again, the same key reads 1.
  Host().applicationActive = false;
  ASSERT_EQ(Eval("extends Object;\ngetkey();\n$_r = getkey(65);\n"), 0);
  EXPECT_EQ(Global("$_r"), "0");
  Host().applicationActive = true;
  ASSERT_EQ(Eval("extends Object;\ngetkey();\n$_r = getkey(65);\n"), 0);
  EXPECT_EQ(Global("$_r"), "1");
  Host().keysOffWhenInactive = false;
  platform::ReleaseAllKeys();
  natives::KeyFrame().Reset();
}

TEST_F(KernelNatives, BreakExecEntersTheDebuggersBreakAndTheRunGoesOn) {
  static int breaks = 0;
  breaks = 0;
  // The hook counts breaks and restores the unlimited budget, so the snippet goes on past
  // breakExec to $_r = 2.
  InterpreterHooks().debugBreak = [] {
    ++breaks;
    StepBudget = kUnlimitedSteps;
  };
  ASSERT_EQ(Eval("extends Object;\n$_r = 1;\nbreakExec();\n$_r = 2;\n"), 0);
  InterpreterHooks().debugBreak = nullptr;
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(Global("$_r"), "2");
  EXPECT_EQ(StepBudget, kUnlimitedSteps);
}

// A stand-in for the generators that pages bring: a host object with attributes.
struct FakeGenerator : THostObject {
  std::string HostClassName() const override { return "TGenerator"; }
  std::string name, value;
};
FakeGenerator* liveGenerator = nullptr;

// Accepts only the object in liveGenerator and keeps the last attribute name and text written to
// it; any other host value gets false.
bool SetFakeAttr(THostObject* host, const std::string& name, const std::string& value) {
  if (host != liveGenerator) return false;
  liveGenerator->name = name;
  liveGenerator->value = value;
  return true;
}

TEST_F(KernelNatives, GeneratorAttributesNeedAGenerator) {
  // Without generators every host value is refused with the error the kernel names.
  natives::ObjectNativeHooks().setGeneratorAttr = nullptr;
  // With the hook null, both natives end in a run-time error (Eval gives 2), and the box names the
  // native.
  EXPECT_EQ(Eval("extends classes.game.Char;\n_changeAttr(TObject(5), \"x\", 1);\n"), 2);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "invalid generator at chattr");
  EXPECT_EQ(Eval("extends Object;\n_n_setGenAttr(7, \"x\", 1);\n"), 2);
  EXPECT_EQ(boxes.back(), "invalid generator at setGenAttr");
  // Fewer than three arguments do nothing.
  EXPECT_EQ(Eval("extends classes.game.Char;\n_changeAttr(TObject(5), \"x\");\n"), 0);

  auto* gen = new FakeGenerator;
  liveGenerator = gen;
  natives::ObjectNativeHooks().setGeneratorAttr = &SetFakeAttr;
  // The generator reaches the snippets as a host value in $_1; it is deleted only after the hook
  // and the global no longer refer to it.
  SetGlobalValue("$_1", TValue::Make(vkHost, LowAddress(gen)));
  // _changeAttr writes the display text, _n_setGenAttr the literal text.
  ASSERT_EQ(Eval("extends classes.game.Char;\n_changeAttr($_1, \"text\", \"hi\");\n"), 0);
  EXPECT_EQ(gen->name, "text");
  EXPECT_EQ(gen->value, "hi");
  ASSERT_EQ(Eval("extends Object;\n_n_setGenAttr($_1, \"text\", \"hi\");\n"), 0);
  // The literal text keeps a string's quotes, so "hi" arrives quoted, while 2.5 stays 2.5.
  EXPECT_EQ(gen->value, "\"hi\"");
  ASSERT_EQ(Eval("extends Object;\n_n_setGenAttr($_1, \"x\", 2.5);\n"), 0);
  EXPECT_EQ(gen->value, "2.5");
  natives::ObjectNativeHooks().setGeneratorAttr = nullptr;
  SetGlobalValue("$_1", TValue::Null());
  liveGenerator = nullptr;
  delete gen;
}

std::vector<std::string> marked;
void RecordMark(TValue* v) {
  marked.push_back(ValueToText(v));
}

TEST_F(KernelNatives, MarkingGoesThroughTheCollectorsHook) {
  marked.clear();
  CollectorHooks().markValue = &RecordMark;
  ASSERT_EQ(Eval("extends Object;\nnative_gc_mark(5);\na = new Array();\na.add(\"x\");\n"
                 "a.add(2.5);\na.gc_mark();\n"),
            0);
  CollectorHooks().markValue = nullptr;
  // 5 is marked directly, then a.gc_mark() marks the array's cells in order; the array object
  // itself does not appear in the list.
  EXPECT_EQ(marked, (std::vector<std::string>{"5", "x", "2.5"}));
}

TEST_F(KernelNatives, ExitAsksThePlayerToEnd) {
  Host().exitRequested = false;
  // Both exit() and openIDE() set exitRequested; resetting the flag between the calls checks each
  // call on its own.
  ASSERT_EQ(Eval("extends Object;\ns = new System();\ns.exit();\n"), 0);
  EXPECT_TRUE(Host().exitRequested);
  Host().exitRequested = false;
  ASSERT_EQ(Eval("extends Object;\ns = new System();\ns.openIDE();\n"), 0);
  EXPECT_TRUE(Host().exitRequested);
  Host().exitRequested = false;
}

TEST_F(KernelNatives, ArrayCellsAreCounted) {
  // Made first: a new Array may reuse the block of one released earlier, whose cells go
  // then.
  ASSERT_EQ(Eval("extends Object;\n$cells = new Array();\n"), 0);
  // add and insert each make a cell and set overwrites one, so two cells are added; delete gives
  // back one and clear gives back the other.
  const int64_t live = ArrayCellsLive();
  ASSERT_EQ(Eval("extends Object;\n$cells.add(1);\n$cells.insert(0, 2);\n$cells.set(0, 3);\n"), 0);
  EXPECT_EQ(ArrayCellsLive(), live + 2);
  ASSERT_EQ(Eval("extends Object;\n$cells.delete(0);\n"), 0);
  EXPECT_EQ(ArrayCellsLive(), live + 1);
  ASSERT_EQ(Eval("extends Object;\n$cells.clear();\n"), 0);
  EXPECT_EQ(ArrayCellsLive(), live);
}

// Each call is made on a freed process whose handle field was overwritten with TObject(4096);
// every call must stop with the invalid-process box.
TEST_F(KernelNatives, ProcessHandlesAreCheckedBeforeUse) {
  for (const char* call : {"exec", "suspend", "isHalted", "kill", "free", "gc_mark"}) {
    boxes.clear();
    EXPECT_EQ(Eval(std::string("extends Object;\np = new Process(this);\np.free();\n"
                               "p._p = TObject(4096);\np.") +
                   call + "();\n"),
              2)
        << call;
    ASSERT_FALSE(boxes.empty()) << call;
    EXPECT_EQ(boxes.back(), SJ("プロセスが無効です")) << call;
  }
  // A non-object receiver or an unknown method name also fails, with a box that names it.
  EXPECT_EQ(Eval("extends Object;\np = new Process(5);\n"), 2);
  EXPECT_EQ(boxes.back(), SJ("5はオブジェクトではないため、プロセスを作れません"));
  EXPECT_EQ(Eval("extends Object;\np = new Process(this, \"noSuchMethod\");\n"), 2);
  EXPECT_EQ(boxes.back(), SJ("メソッドnoSuchMethodは未定義です"));
}

}  // namespace
}  // namespace belno
