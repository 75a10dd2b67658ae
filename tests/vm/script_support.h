// Interpreter tests written as Belno source: a small kernel compiled by the real
// compiler (Object with the test natives, String, Array over element lists), and
// helpers that compile a class, run its main code and collect what it printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/class_compiler.h"
#include "interp_support.h"
#include "vm/compile_class.h"

namespace belno::testing {

// --- Array natives over element lists -----------------------------------------------

inline TValueList* ListArg(TValue* receiver, int32_t i) {
  TValue* v = NativeArg(receiver, i);
  if (v->tag != vkHost) throw ERuntimeError("not a list");
  auto* list = dynamic_cast<TValueList*>(HostOf(*v));
  if (!list) throw ERuntimeError("not a list");
  return list;
}
inline void ListInit(TValue* receiver, int32_t, int32_t) {
  StoreHost(receiver, new TValueList);
}
inline void ListAdd(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount >= 2) ListArg(receiver, 1)->Add(NativeArg(receiver, 2));
}
inline void ListGet(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TValue* cell = ListArg(receiver, 1)->Cell(ValueToInt(NativeArg(receiver, 2)));
  if (!cell) throw ERuntimeError("list index out of bounds");
  AssignValue(receiver, cell);
}
inline void ListSize(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount >= 1) StoreFloat(receiver, static_cast<float>(ListArg(receiver, 1)->Count()));
}
inline void ListFree(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount >= 1) delete ListArg(receiver, 1);
}

inline const char* kObjectSource = R"(
native print;
native printKind;
native suspend;
native fail;
native forge;
native eval;
native killSelf;
constructor Object() {
}
function update() {
  suspend();
}
)";

inline const char* kStringSource = R"(
extends classes.lang.Object;
native freeBody;
destructor String() {
  freeBody(_body);
}
)";

inline const char* kArraySource = R"(
extends classes.lang.Object;
native native_init;
native native_add;
native native_get;
native native_size;
native native_free;
constructor Array() {
  _x = native_init();
}
// Named apart from the constructor: a destructor of the same name would replace it.
destructor finish() {
  if (_x) native_free(_x);
  _x = 0;
}
function add(v) {
  native_add(_x, v);
}
function get(i) {
  return native_get(_x, i);
}
function size() {
  return native_size(_x);
}
)";

class ScriptTest : public KernelTest {
 protected:
  void BuildKernel() override {
    savedHook_ = CompileClassHooks().compile;
    InstallCompiler();
    ObjectClass = CompileIn(lang, "Object", kObjectSource);
    RegisterNative(ObjectClass, "print", &PrintNative);
    RegisterNative(ObjectClass, "printKind", &PrintKindNative);
    RegisterNative(ObjectClass, "suspend", &SuspendNative);
    RegisterNative(ObjectClass, "fail", &FailNative);
    RegisterNative(ObjectClass, "forge", &ForgeNative);
    RegisterNative(ObjectClass, "eval", &EvalNative);
    RegisterNative(ObjectClass, "killSelf", &KillSelfNative);
    StringClass = CompileIn(lang, "String", kStringSource);
    RegisterNative(StringClass, "freeBody", &FreeStringBodyNative);
    ArrayClass = CompileIn(lang, "Array", kArraySource);
    ArrayListField = ArrayClass->FieldIndex(InternSymbol("_x"));
    RegisterNative(ArrayClass, "native_init", &ListInit);
    RegisterNative(ArrayClass, "native_add", &ListAdd);
    RegisterNative(ArrayClass, "native_get", &ListGet);
    RegisterNative(ArrayClass, "native_size", &ListSize);
    RegisterNative(ArrayClass, "native_free", &ListFree);
  }
  void TearDown() override {
    KernelTest::TearDown();
    CompileClassHooks().compile = savedHook_;
  }

  TRTTI* CompileIn(TResourceList* list, const std::string& name, const std::string& source) {
    auto* cls = new TRTTI(name, "");
    list->AddChild(cls);
    TCompileError error;
    if (CompileClassSource(cls, source, false, &error))
      ADD_FAILURE() << name << ": " << error.Message << " at " << error.Position;
    return cls;
  }
  // A class below usr compiled from `source`.
  TRTTI* Compile(const std::string& name, const std::string& source) {
    return CompileIn(usr, name, source);
  }

  // Compiles "extends Object;" and `source` as a class of its own, runs its main code
  // until it halts (resuming it after each update()) and returns what it printed.
  std::vector<std::string> Output(const std::string& source) {
    TRTTI* cls = Compile("Script" + std::to_string(scripts_++), "extends Object;\n" + source);
    out.clear();
    if (!cls->Compiled) return {"<not compiled>"};
    last = Start(cls);
    for (int runs = 0; !last->Halted && runs < 1000; ++runs) Run(last, 0);
    return out;
  }

  TProcess* last = nullptr;  // the process of the last Output

 private:
  CompileClassProc savedHook_ = nullptr;
  int scripts_ = 0;
};

}  // namespace belno::testing
