// Step accounting, calls and frames, run-time errors and the for-in loop.
#include <gtest/gtest.h>

#include <string>

#include "interp_support.h"
#include "vm/opcodes.h"

namespace belno {
namespace {

using testing::Asm;
using Interp = testing::InterpTest;

// x := x + 1 on field 0 as one statement of five instructions.
void EmitCountField(Asm& a) {
  // Five instructions: this, the field reference, 1, the compound assignment and the pop. The
  // optimiser fuses the first two, so a loop round of this plus the back jump costs five steps.
  a.w.EmitPushThis();
  a.w.EmitSMemberValPtr(0, "x");
  a.w.EmitPushInt(1);
  a.w.EmitOperator("+=");
  a.w.EmitPop();
}

int32_t FieldInt(TProcess* p, int32_t field) {
  // The instance is read from the base receiver slot at the top of the stack.
  return ObjectOf(*p->StackTop())->Fields()[field].i;
}

TEST_F(Interp, AnEndlessLoopRunsExactlyTheStepsItIsGiven) {
  TRTTI* cls = NewClass("Loop", {"x"});
  Main(cls, [](Asm& a) {
    int32_t top = a.Here();
    EmitCountField(a);  // optimised into four instructions
    a.JumpBack(top);
  });
  TProcess* p = Start(cls);
  // The field starts unset; setting it to 0 makes += count from zero.
  ObjectOf(*p->StackTop())->Fields()[0] = TValue::Int(0);
  Run(p, 10);
  // Granted counts the steps actually run, here all ten.
  EXPECT_EQ(p->Granted, 10);
  EXPECT_TRUE(Preempted);
  EXPECT_FALSE(p->Halted);
  EXPECT_EQ(FieldInt(p, 0), 2);  // two rounds of five instructions
  // Cleared so the next check sees the second run's own preemption.
  Preempted = false;
  Run(p, 3);  // three more: the reference, the 1 and the addition
  EXPECT_EQ(FieldInt(p, 0), 3);
  EXPECT_TRUE(Preempted);
  // Run puts CurrentProcess back when it returns.
  EXPECT_EQ(CurrentProcess, nullptr);
}

TEST_F(Interp, SuspendEndsTheRunAfterItsInstructionWithoutPreempting) {
  TRTTI* cls = NewClass("Yield", {"x"});
  Main(cls, [&](Asm& a) {
    // Push 1, pop and push this are three steps, so the native call is the fourth and Granted
    // stops at 4.
    a.w.EmitPushInt(1);
    a.w.EmitPop();
    EmitNative(a, "suspend");  // its call is the fourth instruction
    EmitCountField(a);
  });
  TProcess* p = Start(cls);
  ObjectOf(*p->StackTop())->Fields()[0] = TValue::Int(0);
  Run(p, 10);
  EXPECT_EQ(p->Granted, 4);
  EXPECT_TRUE(p->Yielded);
  EXPECT_FALSE(Preempted);
  // The count after the call has not run yet.
  EXPECT_EQ(FieldInt(p, 0), 0);
  Run(p, 10);  // resumes after the call
  EXPECT_FALSE(p->Yielded);
  EXPECT_TRUE(p->Halted);
  EXPECT_EQ(FieldInt(p, 0), 1);
  EXPECT_FALSE(Preempted);
}

TEST_F(Interp, HaltedProcessesAndStaleSuspendsReturnAtOnce) {
  TRTTI* cls = NewClass("Short", {});
  TProcess* p = Start(cls);
  p->Suspend();  // not running: only sets the flag, which the next Run clears
  // A step count of 0 sets no run limit. The main code is only the halt, so Granted is 1.
  Run(p, 0);
  EXPECT_TRUE(p->Halted);
  EXPECT_EQ(p->Granted, 1);
  TProcess* outer = Start(cls);
  CurrentProcess = outer;  // as if inside a run of another process
  // p has halted, so this Run returns at once and leaves the outer CurrentProcess in place.
  Run(p, 5);
  EXPECT_EQ(CurrentProcess, outer);
  CurrentProcess = nullptr;
}

// A native that runs the process in `nested` for three steps.
TProcess* nested = nullptr;
void RunNestedNative(TValue*, int32_t, int32_t) {
  // Runs inside the outer process's native call, with its own limit of three.
  if (nested) Run(nested, 3);
}

TEST_F(Interp, NestedRunsSpendTheirOwnStepsAndNotTheDebuggersBudget) {
  Native(ObjectClass, "runNested", &RunNestedNative);
  TRTTI* inner = NewClass("Inner", {"x"});
  Main(inner, [](Asm& a) {
    int32_t top = a.Here();
    EmitCountField(a);
    a.JumpBack(top);
  });
  TRTTI* outerCls = NewClass("Outer", {});
  Main(outerCls, [&](Asm& a) { EmitNative(a, "runNested"); });
  nested = Start(inner);
  ObjectOf(*nested->StackTop())->Fields()[0] = TValue::Int(0);
  TProcess* outer = Start(outerCls);
  // A limited budget; each step of the outermost run spends one.
  StepBudget = 1000;
  Run(outer, 0);
  EXPECT_TRUE(outer->Halted);
  EXPECT_EQ(outer->Granted, 4);  // push this, the call, pop, halt
  EXPECT_EQ(nested->Granted, 3);
  EXPECT_EQ(StepBudget, 1000 - 4) << "only the outer run spends the budget";
  nested = nullptr;
}

int breaks = 0;
void CountingBreak() {
  ++breaks;
  // The first two breaks allow two more steps each; the third lifts the limit.
  StepBudget = breaks < 3 ? 2 : kUnlimitedSteps;
}

TEST_F(Interp, ALimitedBudgetEntersTheDebuggerBreak) {
  TRTTI* cls = NewClass("Stepped", {"x"});
  Main(cls, [](Asm& a) {
    int32_t top = a.Here();
    EmitCountField(a);
    a.JumpBack(top);
  });
  TProcess* p = Start(cls);
  ObjectOf(*p->StackTop())->Fields()[0] = TValue::Int(0);
  breaks = 0;
  InterpreterHooks().debugBreak = &CountingBreak;
  StepBudget = 5;
  Run(p, 100);
  // Cleared so later runs do not count breaks.
  InterpreterHooks().debugBreak = nullptr;
  // 5 steps, a break, 2 steps (the budget), a break, 2 steps, a break, then unlimited:
  // the run continues with the steps the last break left, 2.
  EXPECT_EQ(breaks, 3);
  EXPECT_EQ(StepBudget, kUnlimitedSteps);
  EXPECT_EQ(FieldInt(p, 0), 2);  // 11 instructions in all
  // Without a debugger a zero budget lifts the limit instead of hanging.
  StepBudget = 0;
  // The loop takes five steps per round, and its addition is the third. From 11 steps done to 61,
  // additions fall on steps 13, 18, … 58, ten more, so the field goes from 2 to 12.
  Run(p, 50);
  EXPECT_EQ(StepBudget, kUnlimitedSteps);
  EXPECT_EQ(FieldInt(p, 0), 12);
}

// --- Calls ---------------------------------------------------------------------------

TEST_F(Interp, MethodsTakeArgumentsAndLocalsAndReturnValues) {
  TRTTI* cls = NewClass("Calls", {"f"});
  // diff(a, b) { var c; c = a - b; return c; }
  Method(
      cls, "diff", {"c"},
      [](Asm& a) {
        // The local slot is pushed first, so the assignment has its target beneath the difference.
        a.w.EmitLocalValPtr(0);
        a.w.EmitArgValPtr(0);
        a.w.EmitDeref();
        a.w.EmitArgValPtr(1);
        a.w.EmitDeref();
        a.w.EmitOperator("-");
        a.w.EmitOperator("=");
        a.w.EmitPop();
        a.w.EmitLocalValPtr(0);
        a.w.EmitDeref();
        a.w.EmitRet();
      },
      2);
  // third(a, b, c) { c = 5; return c; }: the third argument is missing, and its slot is
  // a variable of its own all the same.
  Method(
      cls, "third", {},
      [](Asm& a) {
        a.w.EmitArgValPtr(2);
        a.w.EmitPushInt(5);
        a.w.EmitOperator("=");
        a.w.EmitPop();
        a.w.EmitArgValPtr(2);
        a.w.EmitDeref();
        a.w.EmitRet();
      },
      3);
  Main(cls, [&](Asm& a) {
    EmitPrint(a, [&] {  // this.diff(10, 3) through a dynamic call
      a.w.EmitPushThis();
      a.w.EmitPushInt(10);
      a.w.EmitPushInt(3);
      // A dynamic call finds diff by name at run time, while the static call below uses an index
      // fixed when the code is emitted. 10 - 3 prints 7 and 1 - 3 prints -2.
      a.w.EmitDCall("diff", 2);
    });
    EmitPrint(a, [&] {  // diff(1, 3) through a static call
      a.w.EmitPushThis();
      a.w.EmitPushInt(1);
      a.w.EmitPushInt(3);
      a.w.EmitSCall(cls->MethodIndex("diff"), 2, "diff");
    });
    EmitPrint(a, [&] {
      a.w.EmitPushThis();
      a.w.EmitPushInt(1);
      a.w.EmitPushInt(2);
      // third is called with two arguments, yet writing its third argument slot works and the call
      // returns 5.
      a.w.EmitSCall(cls->MethodIndex("third"), 2, "third");
    });
  });
  TProcess* p = RunMain(cls);
  EXPECT_TRUE(p->Halted);
  EXPECT_EQ(out, (std::vector<std::string>{"7", "-2", "5"}));
  EXPECT_TRUE(boxes.empty());
  // All callee frames are gone, and only the base frame remains.
  EXPECT_EQ(p->SP, p->StackTop() - 4) << "the base frame's slots only";
}

TEST_F(Interp, TheOutermostReturnLeavesItsResultInTheBaseReceiverSlot) {
  TRTTI* cls = NewClass("Result", {});
  Method(cls, "answer", {"a", "b"}, [](Asm& a) {
    a.w.EmitPushString("forty-two");
    a.w.EmitRet();
  });
  // Starts the process at method answer instead of the main code; the process holds the one
  // reference to the receiver.
  TProcess* p = Start(cls, "answer");
  TInstance* self = ObjectOf(*p->StackTop());
  EXPECT_EQ(self->refCount, 1);
  // After the outermost return no frame is left, so FP is null and the returned string sits in the
  // receiver's slot.
  Run(p, 0);
  EXPECT_TRUE(p->Halted);
  EXPECT_EQ(p->FP, nullptr);
  ASSERT_EQ(p->ResultSlot, p->StackTop());
  EXPECT_EQ(ValueToText(p->ResultSlot), "forty-two");
  EXPECT_EQ(self->refCount, 0) << "the receiver's reference was released";
  // A second Kill is accepted; afterwards the result slot holds null.
  p->Kill();
  p->Kill();
  EXPECT_EQ(p->ResultSlot->tag, vkNull);
}

TEST_F(Interp, RecursionWorksUntilTheStackIsFullThenOnlyThatProcessEnds) {
  TRTTI* cls = NewClass("Fib", {});
  // fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
  TNormalFunction* fib = Method(
      cls, "fib", {}, [](Asm&) {}, 1);
  int32_t index = cls->MethodIndex("fib");
  Asm code(cls);
  code.w.EmitArgValPtr(0);
  code.w.EmitDeref();
  code.w.EmitPushInt(2);
  code.w.EmitOperator("<");
  int32_t j = code.JumpZeroFwd();
  code.w.EmitArgValPtr(0);
  code.w.EmitDeref();
  code.w.EmitRet();
  code.Land(j);
  for (int k = 1; k <= 2; ++k) {
    code.w.EmitPushThis();
    code.w.EmitArgValPtr(0);
    code.w.EmitDeref();
    code.w.EmitPushInt(k);
    code.w.EmitOperator("-");
    code.w.EmitSCall(index, 1, "fib");
  }
  code.w.EmitOperator("+");
  code.w.EmitRet();
  // The placeholder block is deleted before the real one replaces it.
  delete fib->Code;
  fib->Code = code.Finish().release();
  // deep(n) { return deep(n + 1); } never ends.
  int32_t deepIndex = static_cast<int32_t>(cls->Methods.size());
  Method(
      cls, "deep", {"l"},
      [&](Asm& a) {
        a.w.EmitPushThis();
        // Each frame holds a string argument, so the overflow leaves string bodies that killing
        // the process must release.
        a.w.EmitPushString("temporary");
        a.w.EmitSCall(deepIndex, 1, "deep");
        a.w.EmitRet();
      },
      1);
  Main(cls, [&](Asm& a) {
    EmitPrint(a, [&] {
      a.w.EmitPushThis();
      a.w.EmitPushInt(12);
      a.w.EmitSCall(index, 1, "fib");
    });
    a.w.EmitPushThis();
    a.w.EmitPushInt(0);
    a.w.EmitSCall(deepIndex, 1, "deep");
    a.w.EmitPop();
    EmitPrint(a, [&] { a.w.EmitPushString("never"); });
  });
  int32_t strings = TfStringLiveCount();
  // fib(12) = 144 prints. Then deep overflows the stack, and the process ends with status 2 before
  // "never" prints.
  TProcess* p = RunMain(cls);
  EXPECT_EQ(out, std::vector<std::string>{"144"});
  EXPECT_TRUE(p->Halted);
  EXPECT_TRUE(p->Released);
  EXPECT_EQ(p->Status, 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], SJ("スタックがあふれました"));
  // Every temporary string of the frames was released when the process was killed.
  StringClass->ForgetObjects();
  EXPECT_EQ(TfStringLiveCount(), strings);
  // The program goes on: another process of the class runs normally.
  out.clear();
  // Status 0 shows that the overflow ended only the process that overflowed.
  TProcess* q = Start(cls, "fib");
  Run(q, 0);
  EXPECT_EQ(q->Status, 0);
  // fib() without its argument: null < 2 fails, null - 1 is -1, so fib(-1) + fib(-2).
  EXPECT_EQ(ValueToText(q->ResultSlot), "-3");
}

TEST_F(Interp, ConstructorsMakeTheInstanceAndReturnIt) {
  TRTTI* point = NewClass("Point", {"x"});
  // constructor(v) { x = v; }  (falls off its end: returns this)
  Method<TConstructor>(
      point, "constructor", {},
      [](Asm& a) {
        a.w.EmitPushThis();
        a.w.EmitSMemberValPtr(0, "x");
        a.w.EmitArgValPtr(0);
        a.w.EmitDeref();
        a.w.EmitOperator("=");
        a.w.EmitPop();
        a.w.EmitPushThis();
        a.w.EmitRet();
      },
      1);
  TRTTI* cls = NewClass("Maker", {"keep"});
  Main(cls, [&](Asm& a) {
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(0, "keep");
    // Pushed before the constructor arguments, as every EmitConstructor use in this file does.
    a.w.EmitPushFloat(0);
    a.w.EmitPushInt(7);
    // point's constructor stores 7 in x and returns this, which is then assigned to keep.
    a.w.EmitConstructor(point, 1);
    a.w.EmitOperator("=");
    a.w.EmitPop();
    EmitPrint(a, [&] {
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(0, "keep");
      a.w.EmitDeref();
      a.w.EmitDMemberValPtr("x");
      a.w.EmitDeref();
    });
  });
  TProcess* p = RunMain(cls);
  EXPECT_EQ(out, std::vector<std::string>{"7"});
  TInstance* made = ObjectOf(ObjectOf(*p->StackTop())->Fields()[0]);
  EXPECT_EQ(made->Class(), point);
  EXPECT_EQ(made->refCount, 1) << "held by the field only";
}

TEST_F(Interp, ACallOfAnUndefinedMethodFallsBackToTheErrorHook) {
  TRTTI* hooked = NewClass("Hooked", {"calls"});
  Method(hooked, "_errorHook", {}, [](Asm& a) {
    // The hook counts its calls in its own field 0 and answers "hooked" in place of the missing
    // method.
    EmitCountField(a);
    a.w.EmitPushString("hooked");
    a.w.EmitRet();
  });
  TRTTI* cls = NewClass("Caller", {"h"});
  Main(cls, [&](Asm& a) {
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(0, "h");
    a.w.EmitPushFloat(0);
    a.w.EmitConstructor(hooked, 0);
    a.w.EmitOperator("=");
    a.w.EmitPop();
    for (int i = 0; i < 2; ++i) {
      EmitPrint(a, [&] {
        a.w.EmitPushThis();
        a.w.EmitSMemberValPtr(0, "h");
        a.w.EmitDeref();
        a.w.EmitPushInt(1);
        a.w.EmitDCall("missing", 1);
      });
    }
  });
  TInstance* h = nullptr;
  {
    TProcess* p = RunMain(cls);
    // p stays in the fixture's process list until TearDown, so the instance reached through it is
    // still alive here.
    h = ObjectOf(ObjectOf(*p->StackTop())->Fields()[0]);
  }
  h->Fields()[0] = TValue::Int(0);
  EXPECT_EQ(out, (std::vector<std::string>{"hooked", "hooked"}));
  // Reported once (the same text twice in a row shows once); the hook ran twice.
  EXPECT_EQ(boxes, std::vector<std::string>{SJ("メソッドmissingは定義されていません")});
}

TEST_F(Interp, CallFailuresWithoutAHookAbortTheProcess) {
  TRTTI* cls = NewClass("Failing", {"u"});
  struct Failure {
    std::function<void(Asm&)> receiver;
    const char* method;
    std::vector<std::string> boxes;
  };
  const std::string notDefined = SJ("メソッドnopeは定義されていません");
  const std::string onNull = SJ("nullはオブジェクトではないため、メソッドnopeを呼び出せません");
  const std::string onUnset = SJ("変数uは初期化されていないため、メソッドnopeを呼び出せません");
  // Each entry gives a receiver, a method name and the boxes expected. Status is 2 when a box is
  // shown and 0 otherwise.
  const Failure failures[] = {
      // Without a hook the failure aborts the process and is shown once, not twice.
      {[](Asm& a) { a.w.EmitPushThis(); }, "nope", {notDefined}},
      {[](Asm& a) { a.w.EmitPushValue(TValue::Null(), ""); }, "nope", {onNull}},
      {[](Asm& a) {
         a.w.EmitPushThis();
         a.w.EmitSMemberValPtr(0, "u");
         a.w.EmitDeref();
       },
       "nope",
       {onUnset}},
      // Natives are called only from their own class's code.
      {[](Asm& a) { a.w.EmitPushThis(); }, "print", {SJ("Native関数printは呼び出せません")}},
      // An error value reports nothing; the call yields the value.
      {[](Asm& a) { a.w.EmitPushValue(TValue::Error(0), ""); }, "nope", {}},
  };
  for (const Failure& f : failures) {
    // Main is rebuilt for each case and the captures are cleared, so each run is checked on its
    // own.
    Main(cls, [&](Asm& a) {
      EmitPrint(a, [&] {
        f.receiver(a);
        a.w.EmitPushString("argument");
        a.w.EmitDCall(f.method, 1);
      });
    });
    boxes.clear();
    out.clear();
    LastRuntimeError.clear();
    TProcess* p = RunMain(cls);
    EXPECT_EQ(boxes, f.boxes) << f.method;
    EXPECT_EQ(p->Status, f.boxes.empty() ? 0 : 2);
    if (f.boxes.empty()) {
      // The error value is what the call returns, and it prints as "Error #0".
      EXPECT_EQ(out, std::vector<std::string>{"Error #0"});
    }
  }
}

TEST_F(Interp, ObjectsErrorHookServesCallsOnNonObjects) {
  // Defined on Object, so every class inherits it. It also serves calls whose receiver is not an
  // object at all.
  Method(ObjectClass, "_errorHook", {}, [](Asm& a) {
    a.w.EmitPushThis();  // the non-object receiver
    a.w.EmitRet();
  });
  TRTTI* cls = NewClass("OnNumbers", {});
  Main(cls, [&](Asm& a) {
    for (int i = 0; i < 2; ++i) {
      EmitPrint(a, [&] {
        a.w.EmitPushInt(41);
        a.w.EmitDCall("twice", 0);
      });
    }
  });
  RunMain(cls);
  EXPECT_EQ(out, (std::vector<std::string>{"41", "41"}));
  // Two calls give one box, because the same report twice in a row shows once.
  EXPECT_EQ(boxes, std::vector<std::string>{
                       SJ("41はオブジェクトではないため、メソッドtwiceを呼び出せません")});
}

TEST_F(Interp, FieldLookupFailuresReportOnceAndContinueWithAnErrorValue) {
  TRTTI* holder = NewClass("Holder", {"a"});
  TRTTI* cls = NewClass("Fields", {"h"});
  Main(cls, [&](Asm& a) {
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(0, "h");
    a.w.EmitPushFloat(0);
    a.w.EmitConstructor(holder, 0);
    a.w.EmitOperator("=");
    a.w.EmitPop();
    // print(h.b.c): one report for b, nothing for c on the error value.
    EmitPrint(a, [&] {
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(0, "h");
      a.w.EmitDeref();
      a.w.EmitDMemberValPtr("b");
      a.w.EmitDeref();
      a.w.EmitDMemberValPtr("c");
      a.w.EmitDeref();
    });
    // h.b = 3 writes into the shared error slot.
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(0, "h");
    a.w.EmitDeref();
    a.w.EmitDMemberValPtr("b");
    a.w.EmitPushInt(3);
    a.w.EmitOperator("=");
    a.w.EmitPop();
    // print(null.x)
    EmitPrint(a, [&] {
      a.w.EmitPushValue(TValue::Null(), "");
      a.w.EmitDMemberValPtr("x");
      a.w.EmitDeref();
    });
    EmitPrint(a, [&] {  // h.a is unset
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(0, "h");
      a.w.EmitDeref();
      a.w.EmitDMemberValPtr("a");
      a.w.EmitDeref();
    });
  });
  TProcess* p = RunMain(cls);
  // Lookup failures do not abort the process: status stays 0 and the later prints run.
  EXPECT_EQ(p->Status, 0);
  // The unset field a prints as the variable word and its name, as an unset global does.
  EXPECT_EQ(out, (std::vector<std::string>{"Error #0", "Error #0", SJ("変数a")}));
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       SJ("変数bは定義されていません"),
                       SJ("nullはオブジェクトではないため、メンバ変数xを参照できません")}));
}

TEST_F(Interp, AReferenceCountUnderflowAbortsOnlyItsProcess) {
  TRTTI* cls = NewClass("Underflow", {});
  Main(cls, [&](Asm& a) {
    a.w.EmitPushThis();
    a.w.EmitPushString("victim");
    // forge lowers the string's count by one with no reference to match. Releasing the temporary
    // then takes the count below zero.
    a.w.EmitNativeCall(NativeOf("forge"), 1, "forge");  // one count too few
    a.w.EmitPop();
    EmitPrint(a, [&] { a.w.EmitPushString("never"); });
  });
  TProcess* p = RunMain(cls);
  EXPECT_EQ(p->Status, 2);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(boxes.size(), 1u);
  // The report begins with the string's text, then the message.
  EXPECT_EQ(boxes[0], SJ("victim:参照カウントが負になりました"));
}

TEST_F(Interp, NativesMayRaiseKillOrFreeTheirOwnProcess) {
  TRTTI* cls = NewClass("SelfHarm", {});
  for (const char* native : {"fail", "killSelf", "freeSelf"}) {
    Main(cls, [&](Asm& a) {
      a.w.EmitPushThis();
      a.w.EmitPushString("argument");
      a.w.EmitNativeCall(NativeOf(native), 1, native);
      a.w.EmitPop();
      EmitPrint(a, [&] { a.w.EmitPushString("never"); });
    });
    boxes.clear();
    out.clear();
    // Made with TProcess::Create instead of Start, so the fixture does not track it and each
    // branch disposes of it.
    TInstance* inst = cls->NewInstance();
    TProcess* p = TProcess::Create(inst, "");
    Run(p, 0);
    EXPECT_TRUE(p->Halted) << native;
    EXPECT_TRUE(p->Released) << native;
    // However the process ends, its reference to the instance is released.
    EXPECT_EQ(inst->refCount, 0) << native;
    EXPECT_TRUE(out.empty()) << native;
    if (std::string(native) == "fail") {
      EXPECT_EQ(boxes, std::vector<std::string>{"native failed"});
      EXPECT_EQ(p->Status, 2);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    if (std::string(native) == "freeSelf") {
      EXPECT_TRUE(p->Freed());
      EXPECT_FALSE(IsLiveProcess(p));
      // A process that freed itself is reclaimed here, not freed a second time.
      ReclaimFreedProcesses(nullptr);
    } else {
      // The other processes are still live and are freed explicitly.
      p->Free();
    }
  }
}

TEST_F(Interp, PointRecordsThePositionAndAndOrDoNothing) {
  TRTTI* cls = NewClass("Raw", {});
  // Words the compiler never writes: Op_Point with its three words, Op_And, Op_Or.
  const uint32_t words[] = {Op_Point, LowAddress(cls), 1234, 7, Op_And, Op_Or, Op_Halt};
  // Op_Point's three operand words are copied into Position; LowAddress turns the class pointer
  // into a word.
  cls->Info->Code.assign(std::begin(words), std::end(words));
  TProcess* p = Start(cls);
  Run(p, 0);
  EXPECT_TRUE(p->Halted);
  // Four steps: the point, the two no-ops and the halt.
  EXPECT_EQ(p->Granted, 4);
  EXPECT_EQ(p->Position[0], LowAddress(cls));
  EXPECT_EQ(p->Position[1], 1234u);
  EXPECT_EQ(p->Position[2], 7u);
  EXPECT_EQ(p->SP, p->StackTop() - 4) << "the stack is unchanged";
}

TEST_F(Interp, AnInvalidOpcodeIsARunTimeError) {
  TRTTI* cls = NewClass("Damaged", {});
  // Overwrites the first instruction with a word that is no opcode; the box shows that word in
  // decimal.
  cls->Info->Code[0] = 49;
  TProcess* p = RunMain(cls);
  EXPECT_EQ(p->Status, 2);
  EXPECT_EQ(boxes, std::vector<std::string>{SJ("異常な命令が入っています:49")});
}

TEST_F(Interp, ForInWalksTheArrayAsItChanges) {
  TRTTI* cls = NewClass("Walker", {"e", "arr", "sum"});
  auto* list = new TValueList;
  TInstance* arr = ArrayClass->NewInstance();
  // The element list is held as a host value in the field whose index BuildKernel stored in
  // ArrayListField.
  arr->Fields()[ArrayListField] = TValue::Make(vkHost, LowAddress(list));
  for (int v : {1, 2, 3}) {
    TValue element = TValue::Int(v);
    list->Add(&element);
  }
  Main(cls, [&](Asm& a) {
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(2, "sum");
    a.w.EmitPushInt(0);
    a.w.EmitOperator("=");
    a.w.EmitPop();
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(0, "e");
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(1, "arr");
    a.w.EmitDeref();
    // Takes the reference to e and the array. DoForIn below stores the next element into e, or
    // jumps past the loop when none is left.
    a.w.EmitInitForIn();
    int32_t loop = a.Here();
    // Its target is 0 for now and is patched once the loop's end is known.
    a.w.EmitDoForIn(0);
    // sum += e
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(2, "sum");
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(0, "e");
    a.w.EmitDeref();
    a.w.EmitOperator("+=");
    a.w.EmitPop();
    // Suspending each round makes every Run(p, 0) cover one element, so the list can change
    // between runs.
    EmitNative(a, "suspend");
    a.JumpBack(loop);
    // Points DoForIn's exit at the instruction after the back jump.
    a.w.PatchJump(loop, a.Here());
    // Ends the loop and drops its reference to the array.
    a.w.EmitClearForIn();
    EmitPrint(a, [&] {
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(2, "sum");
      a.w.EmitDeref();
    });
  });
  TInstance* self = cls->NewInstance();
  // StoreObject takes a counted reference, the one still left at the end.
  StoreObject(&self->Fields()[1], arr);
  TProcess* p = TProcess::Create(self, "");
  Run(p, 0);  // the first element, then the body suspends
  TValue ten = TValue::Int(10);
  list->Add(&ten);  // seen by a later iteration
  while (!p->Halted) Run(p, 0);
  // The sum sees the element added mid-loop: 1 + 2 + 3 + 10 = 16.
  EXPECT_EQ(out, std::vector<std::string>{"16"});
  EXPECT_EQ(arr->refCount, 1) << "the loop's reference went with it";
  p->Free();
  // A loop over anything but an array aborts.
  Main(cls, [&](Asm& a) {
    a.w.EmitPushThis();
    a.w.EmitSMemberValPtr(0, "e");
    a.w.EmitPushString("not an array");
    a.w.EmitInitForIn();
  });
  RunMain(cls);
  EXPECT_EQ(boxes, std::vector<std::string>{SJ("inの後ろの値が配列でありません")});
  StoreNull(&self->Fields()[1]);
  ArrayClass->ForgetObjects();
  // The test kernel's Array has no destructor, so the host list is deleted here after the
  // instances are forgotten.
  delete list;
}

}  // namespace
}  // namespace belno
