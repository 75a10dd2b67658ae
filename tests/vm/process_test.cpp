// Processes: creation, killing and freeing, marking, traces and stack dumps.
#include <gtest/gtest.h>

#include <string>

#include "interp_support.h"
#include "vm/alias.h"
#include "vm/collector_hooks.h"
#include "vm/instances.h"

namespace belno {
namespace {

using testing::Asm;
using Processes = testing::InterpTest;

TEST_F(Processes, CreatingForAnUndefinedMethodRaisesAndMakesNoProcess) {
  TRTTI* cls = NewClass("Plain", {});
  TInstance* inst = cls->NewInstance();
  int32_t before = ProcessLiveCount();
  int32_t stacks = StackLiveCount();
  try {
    TProcess::Create(inst, "nowhere");
    FAIL() << "no error";
  } catch (const ERuntimeError& e) {
    EXPECT_EQ(e.what(), SJ("メソッドnowhereは未定義です"));
  }
  EXPECT_EQ(ProcessLiveCount(), before);
  EXPECT_EQ(StackLiveCount(), stacks);
  EXPECT_EQ(inst->refCount, 0);
  // Natives are not run as processes either.
  EXPECT_THROW(TProcess::Create(inst, "print"), ERuntimeError);
}

TEST_F(Processes, CountersFollowCreationAndFreeing) {
  TRTTI* cls = NewClass("Counted", {});
  int32_t before = ProcessLiveCount();
  TInstance* inst = cls->NewInstance();
  TProcess* a = TProcess::Create(inst, "");
  TProcess* b = TProcess::Create(inst, "constructor");
  EXPECT_EQ(ProcessLiveCount(), before + 2);
  EXPECT_EQ(StackLiveCount(), before + 2);
  EXPECT_TRUE(IsLiveProcess(a));
  EXPECT_EQ(inst->refCount, 2);
  a->Free();
  EXPECT_EQ(ProcessLiveCount(), before + 1);
  EXPECT_EQ(inst->refCount, 1);
  EXPECT_FALSE(IsLiveProcess(a));
  b->Free();
  EXPECT_EQ(ProcessLiveCount(), before);
  EXPECT_EQ(inst->refCount, 0);
}

TEST_F(Processes, KillReleasesTheStackOnce) {
  TRTTI* cls = NewClass("Holder", {});
  // hold(a) { var l; l = "local"; "temporary"; suspend(); }
  Method(
      cls, "hold", {"l"},
      [&](Asm& a) {
        a.w.EmitLocalValPtr(0);
        a.w.EmitPushString("local");
        a.w.EmitOperator("=");
        a.w.EmitPop();
        a.w.EmitPushString("temporary");
        EmitNative(a, "suspend");
        a.w.EmitPop();
        a.w.EmitPushThis();
        a.w.EmitRet();
      },
      1);
  Main(cls, [&](Asm& a) {
    a.w.EmitPushThis();
    a.w.EmitPushString("argument");
    a.w.EmitSCall(cls->MethodIndex("hold"), 1, "hold");
    a.w.EmitPop();
  });
  TProcess* p = Start(cls);
  TInstance* self = ObjectOf(*p->StackTop());
  Run(p, 0);
  ASSERT_TRUE(p->Yielded);
  EXPECT_EQ(self->refCount, 3) << "the base receiver, the call's receiver and suspend's";
  std::vector<std::string> dump;
  p->DumpStacks(dump);
  const std::string holder = "Holder@" + std::to_string(ObjectIdentity(self));
  // Innermost frame first: suspend's receiver, the temporary, the local, then the
  // argument and receiver; the main code's frame has nothing pushed.
  const std::vector<std::string> expected = {"stacks",      holder,     "temporary",   "local",
                                             "args/this 1", "argument", holder,        "stacks",
                                             "args/this 0", holder,     "-----------", holder};
  EXPECT_EQ(dump, expected);

  int marked = 0;
  static int* markCount;
  markCount = &marked;
  CollectorHooks().markValue = [](TValue* v) {
    if (v->tag == vkObject) ++*markCount;
  };
  p->MarkRoots();
  EXPECT_EQ(marked, 6) << "three strings and the object three times";

  p->Kill();
  EXPECT_EQ(self->refCount, 0);
  EXPECT_TRUE(p->Halted);
  p->Kill();  // nothing left to release: no negative count
  EXPECT_EQ(self->refCount, 0);
  EXPECT_TRUE(boxes.empty());
  marked = 0;
  p->MarkRoots();
  EXPECT_EQ(marked, 0);
  CollectorHooks().markValue = nullptr;
  dump.clear();
  p->DumpStacks(dump);
  EXPECT_TRUE(dump.empty());
  Run(p, 0);  // a killed process does not run
  EXPECT_EQ(CurrentProcess, nullptr);
}

TEST_F(Processes, TheTraceNamesEveryFrameInnermostFirst) {
  TRTTI* cls = NewClass("Traced", {});
  cls->Src = "C:\\game\\traced.belno";
  AliasRegistration = false;  // not in the tree and not found by its short name
  TRTTI* hidden = new TRTTI("Hidden", "C:\\game\\hidden.belno");
  AliasRegistration = true;
  hidden->SuperClass = ObjectClass;
  hidden->InheritMethods();
  hidden->Compiled = true;
  // g() { <point 300> suspend(); }   f() { <point 200> g(); }   main: <point 100> f();
  Method(cls, "g", {}, [&](Asm& a) {
    a.w.RecordPoint(cls, 300);
    EmitNative(a, "suspend");
    a.w.EmitPushThis();
    a.w.EmitRet();
  });
  Method(cls, "f", {}, [&](Asm& a) {
    a.w.EmitPushInt(0);  // code before the first point: the entry falls back on nothing
    a.w.EmitPop();
    a.w.RecordPoint(cls, 200);
    a.w.EmitPushThis();
    a.w.EmitSCall(cls->MethodIndex("g"), 0, "g");
    a.w.EmitPop();
    a.w.EmitPushThis();
    a.w.EmitRet();
  });
  Main(cls, [&](Asm& a) {
    a.w.RecordPoint(cls, 100);
    a.w.EmitPushThis();
    a.w.EmitSCall(cls->MethodIndex("f"), 0, "f");
    a.w.EmitPop();
  });
  TProcess* p = Start(cls);
  Run(p, 0);
  ASSERT_TRUE(p->Yielded);
  TTraceList trace = p->Trace();
  ASSERT_EQ(trace.Entries().size(), 3u);
  EXPECT_EQ(trace.Entries()[0].file, cls->Src);
  EXPECT_EQ(trace.Entries()[0].position, 300);
  EXPECT_EQ(trace.Entries()[1].position, 200);
  EXPECT_EQ(trace.Entries()[2].position, 100);
  // The error report of a run-time error carries the trace through the console hook.
  EXPECT_EQ(ConsoleHooks().processTrace(p).Entries().size(), 3u);
  // A class the tree does not know contributes no entry.
  Main(hidden, [&](Asm& a) {
    a.w.RecordPoint(hidden, 5);
    EmitNative(a, "suspend");
  });
  TProcess* q = Start(hidden);
  Run(q, 0);
  EXPECT_TRUE(q->Trace().Empty());
  Forget(q);
  q->Free();
  hidden->ForgetObjects();
  DestroyResource(hidden);
}

TEST_F(Processes, ADestructorRunsWhenItsInstanceIsDestroyed) {
  TRTTI* cls = NewClass("Mortal", {"name"});
  Method<TDestructor>(cls, "destructor", {}, [&](Asm& a) {
    EmitPrint(a, [&] {
      a.w.EmitPushString("bye ");
      a.w.EmitPushThis();
      a.w.EmitSMemberValPtr(0, "name");
      a.w.EmitDeref();
      a.w.EmitOperator("+");
    });
    a.w.EmitPushInt(1);  // a run-time error inside the destructor ends only its process
    a.w.EmitPushInt(0);
    a.w.EmitOperator("/");
    a.w.EmitPop();
    a.w.EmitPushThis();
    a.w.EmitRet();
  });
  TInstance* inst = cls->NewInstance();
  StoreString(&inst->Fields()[0], "mortal");
  DestroyInstance(inst);
  EXPECT_EQ(out, std::vector<std::string>{"bye mortal"});
  EXPECT_EQ(boxes, std::vector<std::string>{SJ("0で除算しました")});
  EXPECT_EQ(inst->refCount, -1);
  EXPECT_EQ(inst->Fields()[0].tag, vkNull) << "the fields were released all the same";
}

}  // namespace
}  // namespace belno
