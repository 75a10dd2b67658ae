// Calling natives as the interpreter does, on a small kernel: String, Object and Array
// classes, a resource root with the global list, and a stand-in for the snippet that
// wraps a host list in a new Array.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "natives/native_binding.h"
#include "resources/resource_list.h"
#include "support/vm_fixture.h"
#include "vm/globals.h"
#include "vm/value_list.h"

namespace belno::testing {

inline NativeProc FindNative(std::span<const natives::TNativeBinding> table,
                             std::string_view name) {
  for (const auto& b : table)
    if (name == b.name) return b.proc;
  ADD_FAILURE() << "no native " << name;
  return nullptr;
}

// One call frame: the receiver slot with the arguments below it (argument i is i slots
// down). The slots hold counted copies, released when the frame goes, as the
// interpreter releases its stack.
class NativeFrame {
 public:
  NativeFrame(TValue self, std::initializer_list<TValue> args)
      : NativeFrame(self, std::vector<TValue>(args)) {}
  NativeFrame(TValue self, const std::vector<TValue>& args) : slots_(args.size() + 1) {
    const size_t n = args.size();
    for (TValue& s : slots_) s = TValue::Null();
    size_t i = 1;
    for (const TValue& a : args) AssignValue(&slots_[n - i++], &a);
    AssignValue(&slots_[n], &self);
  }
  ~NativeFrame() {
    for (TValue& s : slots_) {
      try {
        ValueRelease(&s);
      } catch (...) {
        ADD_FAILURE() << "a slot of the frame held a reference it did not count";
      }
    }
  }
  NativeFrame(const NativeFrame&) = delete;
  NativeFrame& operator=(const NativeFrame&) = delete;

  // Calls with every argument, or with `argCount` of them.
  TValue* Call(NativeProc proc) { return Call(proc, static_cast<int32_t>(slots_.size()) - 1); }
  TValue* Call(NativeProc proc, int32_t argCount) {
    proc(Receiver(), argCount, 0);
    return Receiver();
  }
  TValue* Receiver() { return &slots_.back(); }
  TValue* Arg(int32_t i) { return Receiver() - i; }

 private:
  std::vector<TValue> slots_;
};

// A String with no references yet: the frame or a slot that takes it counts it.
inline TValue Str(std::string_view text) {
  return TValue::Make(vkObject, LowAddress(NewStringObject(text)));
}
inline TValue Obj(TInstance* inst) {
  return TValue::Make(vkObject, LowAddress(inst));
}
inline TValue Host(THostObject* host) {
  return TValue::Make(vkHost, LowAddress(host));
}

// The texts of an Array made by the stand-in snippet.
inline std::vector<std::string> ArrayTexts(const TValue* v) {
  std::vector<std::string> out;
  TInstance* array = ValueToObject(v);
  if (!array) {
    ADD_FAILURE() << "not an object: " << ValueToText(v);
    return out;
  }
  TValue* x = FieldSlotByName(array, "_x");
  auto* list = x && x->tag == vkHost ? dynamic_cast<TValueList*>(HostOf(*x)) : nullptr;
  if (!list) {
    ADD_FAILURE() << "the array holds no list";
    return out;
  }
  for (int32_t i = 0; i < list->Count(); ++i) out.push_back(ValueToText(list->Cell(i)));
  return out;
}

class NativesTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    root_ = new TResourceList("", "");
    auto* usrglobal = new TResourceList("usrglobal", "");
    root_->AddChild(usrglobal);
    ResourceRoot = root_;
    GlobalValueList = usrglobal;
    ObjectClass = MakeClass("Object", {});
    ArrayClass = MakeClass("Array", {"_x"}, ObjectClass);
    ArrayClass->AddMethod(new TDestructor(ArrayClass, InternSymbol("destructor")));
    ScriptHooks().runDestructor = &KernelDestructors;
    ScriptHooks().evalSnippet = &ArraySnippet;
    snippets().clear();
  }
  void TearDown() override {
    ScriptHooks().evalSnippet = nullptr;
    TValue null = TValue::Null();
    SetGlobal("$_1", &null);
    SetGlobal("$_2", &null);
    ArrayClass->ForgetObjects();
    DestroyResource(ArrayClass);
    ArrayClass = nullptr;
    DestroyResource(root_);
    DestroyResource(ObjectClass);
    ObjectClass = nullptr;
    VmTest::TearDown();
  }

  // Snippets the stand-in interpreter was asked to run.
  static std::vector<std::string>& snippets() {
    static std::vector<std::string> texts;
    return texts;
  }

  // Runs only the Array-making snippet, as the kernel's Array class would: a new Array
  // whose element list is the host list in $_1.
  static int ArraySnippet(const std::string& source) {
    snippets().push_back(source);
    if (source != "$_2=new Array();$_2._setBody($_1);") return 1;
    TValue array = Obj(ArrayClass->NewInstance());
    SetFieldByName(ObjectOf(array), "_x", FindGlobal("$_1"));
    SetGlobal("$_2", &array);
    return 0;
  }

  // The kernel's destructors: a String frees its body, an Array its element list.
  static void KernelDestructors(TInstance* inst, TDestructor* d) {
    if (inst->Class() == StringClass) return FreeStringBody(inst, d);
    TValue* x = FieldSlotByName(inst, "_x");
    if (x && x->tag == vkHost) {
      delete dynamic_cast<TValueList*>(HostOf(*x));
      *x = TValue::Null();
    }
  }

 private:
  TResourceList* root_ = nullptr;
};

}  // namespace belno::testing
