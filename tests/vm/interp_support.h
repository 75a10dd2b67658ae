// A small kernel for interpreter tests: a resource root with "usrglobal", the classes
// Object, String and Array built by hand, test natives, and an assembler over the
// program writer for code that exercises single instructions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "compiler/eval_cache.h"
#include "compiler/prog_writer.h"
#include "compiler/script_runtime.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "vm/compiled_info.h"
#include "vm/dynamic_lookup.h"
#include "vm/functions.h"
#include "vm/interpreter.h"
#include "vm/kernel_classes.h"
#include "vm/low_memory.h"
#include "vm/peephole.h"
#include "vm/process.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/script_hooks.h"
#include "vm/string_body.h"
#include "vm/symbols.h"
#include "vm/value_list.h"
#include "vm/value_ops.h"

namespace belno::testing {

// Texts printed by the "print" native of the current test.
inline std::vector<std::string>* printed = nullptr;

// --- Natives of the test kernel ---------------------------------------------------

inline void PrintNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1 || !printed) return;
  printed->push_back(ValueToText(NativeArg(receiver, 1)));
}
inline void SuspendNative(TValue*, int32_t, int32_t) {
  if (CurrentProcess) CurrentProcess->Suspend();
}
inline void KillSelfNative(TValue*, int32_t, int32_t) {
  if (CurrentProcess) CurrentProcess->Kill();
}
inline void FreeSelfNative(TValue*, int32_t, int32_t) {
  if (CurrentProcess) CurrentProcess->Free();
}
inline void FailNative(TValue*, int32_t, int32_t) {
  throw ERuntimeError("native failed");
}
// Stores an extra reference-free copy of the object argument into the receiver: the
// next release of it finds a count that is one too low.
inline void ForgeNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TValue* arg = NativeArg(receiver, 1);
  if (arg->tag == vkObject) --ObjectOf(*arg)->refCount;
}
inline void FreeStringBodyNative(TValue* receiver, int32_t, int32_t) {
  TInstance* self = ValueToObject(receiver);
  TValue* body = self ? FieldSlot(self, SymBody) : nullptr;
  if (body && body->tag == vkHost) {
    delete HostOf(*body);
    *body = TValue::Null();
  }
}
// Prints the tag of its argument before the display text: "1:5", "2:3.5", "3:a".
inline void PrintKindNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1 || !printed) return;
  TValue* v = NativeArg(receiver, 1);
  printed->push_back(std::to_string(v->tag) + ":" + ValueToText(v));
}
// Evaluates its string argument as a snippet and returns the status.
inline void EvalNative(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreInt(receiver, EvalSnippet(ValueToText(NativeArg(receiver, 1))));
}

// --- Assembler ---------------------------------------------------------------------

// Emits code through the program writer; labels are byte positions for jumps.
class Asm {
 public:
  explicit Asm(TRTTI* cls) : w(cls) {}

  int32_t Here() const { return w.Tell(); }
  // A forward jump patched by Land.
  int32_t JumpZeroFwd() {
    int32_t at = Here();
    w.EmitJumpZero(0);
    return at;
  }
  int32_t JumpFwd() {
    int32_t at = Here();
    w.EmitJump(0);
    return at;
  }
  void Land(int32_t jump) { w.PatchJump(jump, Here()); }
  void JumpBack(int32_t target) { w.EmitJump(target - Here()); }

  // Ends the block with Op_Halt, fuses instruction pairs unless told otherwise.
  std::unique_ptr<TCompiledInfo> Finish(bool optimize = true) {
    w.EmitHalt();
    auto info = w.Finish();
    if (optimize) OptimizeCode(info->Code.data(), info->Code.size());
    return info;
  }

  TProgWriter w;
};

// --- Fixture -------------------------------------------------------------------------

// The tree, hooks and leak checks every interpreter test shares; the kernel classes
// come from BuildKernel.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made once for the program, before the arena is measured.
    ErrorSlot();
    EvalCache();
    lowStart_ = LowBytesInUse();
    stringsStart_ = TfStringLiveCount();
    processesStart_ = ProcessLiveCount();
    printed = &out;
    InstallScriptRuntime();
    platform::SetMessageBoxSink([this](const std::string& text) { boxes.push_back(text); });
    ConsoleHooks().lineListener = [this](const std::string& text) { lines.push_back(text); };
    LastRuntimeError.clear();
    Preempted = false;
    StepBudget = kUnlimitedSteps;
    CurrentProcess = nullptr;

    root = new TResourceList("", "");
    ResourceRoot = root;
    auto* usrglobal = new TResourceList("usrglobal", "");
    root->AddChild(usrglobal);
    GlobalValueList = usrglobal;
    auto* classes = new TResourceList("classes", "");
    root->AddChild(classes);
    lang = new TResourceList("lang", "");
    classes->AddChild(lang);
    usr = new TResourceList("usr", "");
    root->AddChild(usr);
    BuildKernel();
  }

  virtual void BuildKernel() = 0;

  void TearDown() override {
    for (TProcess* p : processes_) p->Free();
    processes_.clear();
    // As a page unload does: forget the objects everything holds, destroy every
    // instance (running destructors), then the tree.
    root->ForgetObjects();
    DestroyResource(root);
    ObjectClass = StringClass = ArrayClass = nullptr;
    ArrayListField = -1;
    EXPECT_EQ(ResourceRoot, nullptr);
    platform::SetMessageBoxSink({});
    ConsoleHooks().lineListener = nullptr;
    ConsoleHooks().processTrace = nullptr;
    ScriptHooks().evalSnippet = nullptr;
    ScriptHooks().runDestructor = nullptr;
    printed = nullptr;
    CurrentProcess = nullptr;
    StepBudget = kUnlimitedSteps;
    EXPECT_EQ(ProcessLiveCount(), processesStart_) << "processes leaked";
    EXPECT_EQ(TfStringLiveCount(), stringsStart_) << "string bodies leaked";
    EXPECT_EQ(LowBytesInUse(), lowStart_) << "arena blocks leaked";
  }

  // A compiled class below `list` (usr by default) with main code that only halts.
  TRTTI* NewClass(const std::string& name, std::initializer_list<const char*> fields,
                  TRTTI* super = nullptr, TResourceList* list = nullptr) {
    auto* cls = new TRTTI(name, "");
    (list ? list : usr)->AddChild(cls);
    cls->SuperClass = super ? super : ObjectClass;
    cls->InheritMethods();
    cls->InheritFields();
    for (const char* f : fields) cls->AddField(f);
    Asm a(cls);
    cls->Info = a.Finish().release();
    cls->Compiled = true;
    return cls;
  }

  void Main(TRTTI* cls, const std::function<void(Asm&)>& emit) {
    Asm a(cls);
    emit(a);
    delete cls->Info;
    cls->Info = a.Finish().release();
  }

  template <class F = TNormalFunction>
  F* Method(TRTTI* cls, const std::string& name, std::initializer_list<const char*> locals,
            const std::function<void(Asm&)>& emit, int32_t args = 0) {
    auto* fn = new F(cls, InternSymbol(name));
    for (const char* l : locals) fn->LocalNames.push_back(l);
    for (int32_t i = 0; i < args; ++i)
      fn->ArgNames.push_back(std::string(1, 'a').append(std::to_string(i)));
    Asm a(cls);
    emit(a);
    fn->Code = a.Finish().release();
    cls->DefineMethod(fn);
    return fn;
  }
  TConstructor* Constructor(TRTTI* cls, std::initializer_list<const char*> locals,
                            const std::function<void(Asm&)>& emit) {
    return Method<TConstructor>(cls, "constructor", locals, emit);
  }

  TNativeFunction* Native(TRTTI* cls, const std::string& name, NativeProc proc) {
    auto* fn = new TNativeFunction(cls, InternSymbol(name));
    fn->Proc = proc;
    cls->AddMethod(fn);
    return fn;
  }
  TNativeFunction* NativeOf(const std::string& name) {
    return static_cast<TNativeFunction*>(ObjectClass->FindMethod(name));
  }

  // Emits print(<what the lambda pushes>) as a statement.
  void EmitPrint(Asm& a, const std::function<void()>& pushArgument) {
    a.w.EmitPushThis();
    pushArgument();
    a.w.EmitNativeCall(NativeOf("print"), 1, "print");
    a.w.EmitPop();
  }
  void EmitNative(Asm& a, const std::string& name) {
    a.w.EmitPushThis();
    a.w.EmitNativeCall(NativeOf(name), 0, name);
    a.w.EmitPop();
  }

  // A process running the main code (or `method`) of a new instance of `cls`; freed
  // at tear-down.
  TProcess* Start(TRTTI* cls, const std::string& method = "") {
    TInstance* inst = cls->NewInstance();
    TProcess* p = TProcess::Create(inst, method);
    processes_.push_back(p);
    return p;
  }
  void Forget(TProcess* p) { std::erase(processes_, p); }

  // The interpreter's Run (the name would otherwise find the test's own).
  static void Run(TProcess* p, int32_t steps) { belno::Run(p, steps); }

  // Runs the main code of `cls` to its end (at most `steps` in one run).
  TProcess* RunMain(TRTTI* cls, int32_t steps = kUnlimitedSteps) {
    TProcess* p = Start(cls);
    belno::Run(p, steps);
    return p;
  }

  TResourceList* root = nullptr;
  TResourceList* lang = nullptr;
  TResourceList* usr = nullptr;
  std::vector<std::string> out;    // printed texts
  std::vector<std::string> boxes;  // message boxes
  std::vector<std::string> lines;  // console lines and reports

 private:
  std::vector<TProcess*> processes_;
  size_t lowStart_ = 0;
  int32_t stringsStart_ = 0;
  int32_t processesStart_ = 0;
};

// The kernel built by hand: Object with the test natives, String with a destructor
// that frees the body, Array with its element-list field.
class InterpTest : public KernelTest {
 protected:
  void BuildKernel() override {
    ObjectClass = NewClass("Object", {}, nullptr, lang);
    Constructor(ObjectClass, {}, [](Asm& a) {
      a.w.EmitPushThis();
      a.w.EmitRet();
    });
    Native(ObjectClass, "print", &PrintNative);
    Native(ObjectClass, "printKind", &PrintKindNative);
    Native(ObjectClass, "suspend", &SuspendNative);
    Native(ObjectClass, "killSelf", &KillSelfNative);
    Native(ObjectClass, "freeSelf", &FreeSelfNative);
    Native(ObjectClass, "fail", &FailNative);
    Native(ObjectClass, "forge", &ForgeNative);
    Native(ObjectClass, "eval", &EvalNative);

    StringClass = NewClass("String", {"_body"}, ObjectClass, lang);
    TNativeFunction* freeBody = Native(StringClass, "freeBody", &FreeStringBodyNative);
    auto* destructor = new TDestructor(StringClass, InternSymbol("destructor"));
    Asm d(StringClass);
    d.w.EmitPushThis();
    d.w.EmitNativeCall(freeBody, 0, "freeBody");
    d.w.EmitPop();
    d.w.EmitPushThis();
    d.w.EmitRet();
    destructor->Code = d.Finish().release();
    StringClass->DefineMethod(destructor);

    ArrayClass = NewClass("Array", {"_x"}, ObjectClass, lang);
    ArrayListField = ArrayClass->FieldIndex(InternSymbol("_x"));
  }
};

}  // namespace belno::testing
