// Class records and strings for tests, without a compiler or an interpreter.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "vm/kernel_classes.h"
#include "vm/low_memory.h"
#include "vm/rtti.h"
#include "vm/script_hooks.h"
#include "vm/string_body.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno::testing {

// A compiled class record with the given members (after the superclass's), as the
// compiler would leave it.
inline TRTTI* MakeClass(const std::string& name, std::initializer_list<const char*> fields,
                        TRTTI* super = nullptr) {
  auto* cls = new TRTTI(name, "");
  cls->SuperClass = super;
  cls->InheritFields();
  cls->InheritMethods();
  for (const char* f : fields) cls->AddField(f);
  cls->Compiled = true;
  return cls;
}

// Plays the kernel String class's destructor, which frees the body.
inline void FreeStringBody(TInstance* inst, TDestructor*) {
  TValue* body = FieldSlot(inst, InternSymbol("_body"));
  if (body && body->tag == vkHost) {
    delete HostOf(*body);
    *body = TValue::Null();
  }
}

// A String class installed as StringClass for the test; on tear-down every string is
// destroyed, message boxes are released and the arena must be back where it started.
class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lowStart_ = LowBytesInUse();
    stringsStart_ = TfStringLiveCount();
    platform::SetMessageBoxSink([this](const std::string& text) { boxes.push_back(text); });
    StringClass = MakeClass("String", {"_body"});
    StringClass->AddMethod(new TDestructor(StringClass, InternSymbol("destructor")));
    ScriptHooks().runDestructor = &FreeStringBody;
  }
  void TearDown() override {
    // As when a page unloads: every string still around is destroyed, then the class.
    StringClass->ForgetObjects();
    DestroyResource(StringClass);
    StringClass = nullptr;
    ScriptHooks().runDestructor = nullptr;
    platform::SetMessageBoxSink({});
    EXPECT_EQ(TfStringLiveCount(), stringsStart_) << "string bodies leaked";
    EXPECT_EQ(LowBytesInUse(), lowStart_) << "arena blocks leaked";
  }

  std::vector<std::string> boxes;  // message-box texts shown during the test

 private:
  size_t lowStart_ = 0;
  int32_t stringsStart_ = 0;
};

}  // namespace belno::testing
