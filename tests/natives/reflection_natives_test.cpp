/*
 * Drives each reflection native through a NativeFrame against one instance of a two-member class,
 * which SetUp builds on the NativesTest kernel and TearDown releases before that kernel goes. The
 * tests count, name and look up members, and read and write them by position while checking
 * reference counts. They also pass positions and receivers that match no member, run the int and
 * float kind tests, and check the order in which the natives are listed and bound onto the Object
 * class. Every call looks its native up by name, so an unknown name fails the test through
 * FindNative.
 */
#include "natives/reflection_natives.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "natives/natives_fixture.h"
#include "platform/text.h"

namespace belno::natives {
namespace {

using testing::FindNative;
using testing::MakeClass;
using testing::NativeFrame;
using testing::Obj;
using testing::Str;

// An unknown name records a failure and yields null, so the frame's call then has no proc to run.
NativeProc Native(const char* name) {
  return FindNative(ReflectionNatives(), name);
}

// An object of a class with members a and b (after its superclass's none).
class ReflectionNativesTest : public testing::NativesTest {
 protected:
  void SetUp() override {
    NativesTest::SetUp();
    cls_ = MakeClass("Pair", {"a", "b"}, ObjectClass);
    self_ = Obj(cls_->NewInstance());
    // The test keeps its own counted reference on top of the copy each frame adds and releases,
    // and gives it up in TearDown.
    ValueAddRef(&self_);
  }
  void TearDown() override {
    // Tears down in reverse of SetUp: first the test's reference, then the Pair class, then the
    // kernel whose Object class Pair extends.
    StoreNull(&self_);
    cls_->ForgetObjects();
    DestroyResource(cls_);
    NativesTest::TearDown();
  }
  // Reads the instance's field storage directly rather than through the natives, so tests can seed
  // members or check writes independently of them.
  TValue* Member(int i) { return &ObjectOf(self_)->Fields()[i]; }

  TRTTI* cls_ = nullptr;
  TValue self_ = TValue::Null();
};

TEST_F(ReflectionNativesTest, MembersByPositionAndName) {
  {
    NativeFrame f(self_, {});
    // Two, for a and b, since Object adds no members before them.
    EXPECT_EQ(f.Call(Native("_n_getValueCount"))->i, 2);
  }
  {
    NativeFrame f(self_, {TValue::Int(1)});
    EXPECT_EQ(ValueToText(f.Call(Native("_n_getValueName"))), "b");
  }
  const struct {
    TValue name;
    int32_t index;
  } lookups[] = {{Str("a"), 0}, {Str("B"), 1}, {Str("zz"), -1}, {TValue::Int(7), -1}};
  for (const auto& l : lookups) {
    NativeFrame f(self_, {l.name});
    EXPECT_EQ(f.Call(Native("_n_getValueIndex"))->i, l.index) << ValueToText(&l.name);
  }
}

TEST_F(ReflectionNativesTest, ReadAndWriteByPosition) {
  {
    NativeFrame f(self_, {TValue::Int(0)});
    TValue* r = f.Call(Native("_n_getValueByIndex"));
    // A member never assigned reads as vkUnset, and its text is a fixed prefix followed by the
    // member's name.
    EXPECT_EQ(r->tag, vkUnset) << "a member never assigned";
    EXPECT_EQ(ValueToText(r), SJ("変数") + "a");
  }
  {
    NativeFrame f(self_, {TValue::Int(0), TValue::Int(5)});
    // The payloads are compared raw, so the result must be the very same object, not just an equal
    // one.
    EXPECT_EQ(f.Call(Native("_n_setValueByIndex"))->u, self_.u) << "yields the receiver";
    EXPECT_EQ(Member(0)->i, 5);
  }
  // The String starts with no references. The member's copy brings it to 1, the getter's result in
  // the frame's receiver slot to 2, and destroying that frame brings it back to 1.
  TValue text = Str("held");
  {
    NativeFrame f(self_, {TValue::Float(1.9f), text});  // positions are truncated
    f.Call(Native("_n_setValueByIndex"));
  }
  EXPECT_EQ(ValueToText(Member(1)), "held");
  EXPECT_EQ(ObjectOf(text)->refCount, 1) << "the member holds a counted copy";
  {
    NativeFrame f(self_, {TValue::Int(1)});
    TValue* r = f.Call(Native("_n_getValueByIndex"));
    EXPECT_EQ(r->u, text.u);
    EXPECT_EQ(ObjectOf(text)->refCount, 2) << "the result is a counted copy too";
  }
  EXPECT_EQ(ObjectOf(text)->refCount, 1);
}

TEST_F(ReflectionNativesTest, PositionsOutsideTheObjectTouchNothing) {
  *Member(0) = TValue::Int(11);
  *Member(1) = TValue::Int(22);
  // Each value lies outside 0..1: the first position past each end and both ends of the int range.
  // A write of 99 must change neither member, and reads and names yield null.
  for (int32_t bad : {-1, 2, 3, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(bad);
    {
      NativeFrame f(self_, {TValue::Int(bad), TValue::Int(99)});
      f.Call(Native("_n_setValueByIndex"));
    }
    {
      NativeFrame f(self_, {TValue::Int(bad)});
      EXPECT_EQ(f.Call(Native("_n_getValueByIndex"))->tag, vkNull);
    }
    {
      NativeFrame f(self_, {TValue::Int(bad)});
      EXPECT_EQ(f.Call(Native("_n_getValueName"))->tag, vkNull);
    }
  }
  EXPECT_EQ(Member(0)->i, 11);
  EXPECT_EQ(Member(1)->i, 22);
}

TEST_F(ReflectionNativesTest, AReceiverThatIsNoObjectHasNoMembers) {
  // Ints, null and floats as receivers give a count of 0, a lookup of -1 and a read of null, and
  // the write must not fault.
  for (TValue self : {TValue::Int(3), TValue::Null(), TValue::Float(2.0f)}) {
    {
      NativeFrame f(self, {});
      EXPECT_EQ(f.Call(Native("_n_getValueCount"))->i, 0);
    }
    {
      NativeFrame f(self, {TValue::Int(0)});
      EXPECT_EQ(f.Call(Native("_n_getValueByIndex"))->tag, vkNull);
    }
    {
      NativeFrame f(self, {Str("a")});
      EXPECT_EQ(f.Call(Native("_n_getValueIndex"))->i, -1);
    }
    {
      NativeFrame f(self, {TValue::Int(0), TValue::Int(1)});
      f.Call(Native("_n_setValueByIndex"));
    }
  }
}

TEST_F(ReflectionNativesTest, AMemberAddedAfterLayoutIsNotInTheInstance) {
  cls_->AddField("late");  // instances of the class were laid out with two members
  NativeFrame count(self_, {});
  // The count follows the instance's layout of two members, not the class's three fields.
  EXPECT_EQ(count.Call(Native("_n_getValueCount"))->i, 2);
  NativeFrame index(self_, {Str("late")});
  EXPECT_EQ(index.Call(Native("_n_getValueIndex"))->i, -1);
  // Position 2 exists in the class but lies past the instance's fields, so this write must be
  // ignored.
  NativeFrame write(self_, {TValue::Int(2), TValue::Int(1)});
  write.Call(Native("_n_setValueByIndex"));
}

TEST_F(ReflectionNativesTest, KindTests) {
  const struct {
    TValue v;
    int32_t isInt, isFloat;
  } cases[] = {{TValue::Int(1), 1, 0},
               {TValue::Float(1.0f), 0, 1},
               {Str("1"), 0, 0},
               {TValue::Null(), 0, 0}};
  // A String holding "1" is neither an int nor a float: the test goes by the value's kind, not its
  // text.
  for (const auto& c : cases) {
    NativeFrame i(self_, {c.v});
    EXPECT_EQ(i.Call(Native("isInt"))->i, c.isInt) << ValueToText(&c.v);
    NativeFrame f(self_, {c.v});
    EXPECT_EQ(f.Call(Native("isFloat"))->i, c.isFloat) << ValueToText(&c.v);
  }
  NativeFrame none(self_, {});
  // With no argument the receiver is left in place as the result.
  EXPECT_EQ(none.Call(Native("isInt"))->u, self_.u) << "no argument: the receiver";
}

TEST_F(ReflectionNativesTest, RegistrationOrder) {
  const std::vector<std::string> names = {"_n_getValueByIndex",
                                          "_n_setValueByIndex",
                                          "_n_getValueCount",
                                          "_n_getValueName",
                                          "_n_getValueIndex",
                                          "isInt",
                                          "isFloat"};
  ASSERT_EQ(ReflectionNatives().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ReflectionNatives()[i].name, names[i]);
  // Only isInt is declared on Object. Registering therefore reports each of the other six in table
  // order and binds isInt's method to the table's sixth proc.
  ObjectClass->AddMethod(new TNativeFunction(ObjectClass, InternSymbol("isInt")));
  RegisterReflectionNatives();
  ASSERT_EQ(boxes.size(), 6u) << "every native the class does not declare is reported";
  EXPECT_EQ(boxes[0], SJ("クラスObjectのnative関数_n_getValueByIndexは未定義です"));
  EXPECT_EQ(dynamic_cast<TNativeFunction*>(ObjectClass->FindMethod("isInt"))->Proc,
            ReflectionNatives()[5].proc);
}

}  // namespace
}  // namespace belno::natives
