// The kernel String's destructor (_free_body(_body); _body = 0;) runs on the spot when
// its process would run plainly, and in a process otherwise (here: while the debugger
// limits the steps). Both ways must leave the same state behind.
#include <gtest/gtest.h>

#include <string>

#include "booted_kernel.h"
#include "vm/instances.h"
#include "vm/interpreter.h"
#include "vm/kernel_classes.h"
#include "vm/process.h"
#include "vm/rtti.h"
#include "vm/string_body.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

using testing::KernelTest;

class StringDestructor : public KernelTest {};

struct Outcome {
  int32_t bodiesFreed = 0;
  int32_t refCount = 0;
  std::string field;      // the display text of _body afterwards
  bool reusedTwice = false;  // the block came back for the next two new Strings
  bool operator==(const Outcome&) const = default;
};

// Drops a String, destroys it as a new String's allocation would, and looks at what
// is left.
Outcome DropAndDestroy() {
  Outcome o;
  TInstance* s = NewStringObject("dropped");
  ++s->refCount;
  TValue v = TValue::Make(vkObject, LowAddress(s));
  ValueRelease(&v);  // the last reference: the block waits for reuse
  const int32_t before = TfStringLiveCount();
  EXPECT_TRUE(DestroyInstance(s));
  o.bodiesFreed = before - TfStringLiveCount();
  o.refCount = s->refCount;
  int32_t hint = -1;
  o.field = ValueToText(FieldSlot(s, SymBody, hint));
  // The destructor's own last release noted the block once more, as the end of its
  // process does: the second new String, while the first is unreferenced, takes the
  // block again.
  TInstance* a = StringClass->NewInstance();
  TInstance* b = StringClass->NewInstance();
  o.reusedTwice = a == s && b == s;
  for (TInstance* block : {a, b}) {
    if (block == b && b == a) break;
    ++block->refCount;
    TValue r = TValue::Make(vkObject, LowAddress(block));
    ValueRelease(&r);
  }
  return o;
}

TEST_F(StringDestructor, OnTheSpotAndInAProcessLeaveTheSameState) {
  ASSERT_EQ(StepBudget, kUnlimitedSteps);
  const Outcome direct = DropAndDestroy();
  EXPECT_EQ(direct.bodiesFreed, 1);
  EXPECT_EQ(direct.refCount, -1) << "destroyed";
  EXPECT_EQ(direct.field, "null") << "the fields of a destroyed block are cleared";

  // Any limit of the debugger makes the destructor run in a process, which spends from
  // the budget as the debugger expects.
  StepBudget = kUnlimitedSteps - 1;
  const Outcome inProcess = DropAndDestroy();
  StepBudget = kUnlimitedSteps;
  EXPECT_EQ(direct, inProcess);
  EXPECT_TRUE(lines.empty()) << lines.front();
}

}  // namespace
}  // namespace belno
