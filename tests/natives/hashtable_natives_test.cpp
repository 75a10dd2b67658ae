/*
 * Exercises the script-facing hashtable natives by calling them through NativeFrame, the way a
 * script call would reach them, with the fixed receiver 42 as self. Each table is made by the
 * _n_init entry of either HashTableNatives or LightHashTableNatives. Every result of Call is kept
 * in results_ so it can be nulled before the base fixture's teardown runs its checks. The tests
 * cover put, get, remove and size, the startFind/hasNext/nextKey iteration protocol, short
 * argument lists, handles that are not live tables, and how RegisterHashtableNatives binds the
 * lists to classes found by name.
 */
#include "natives/hashtable_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "natives/hashtable.h"
#include "natives/natives_fixture.h"
#include "platform/text.h"
#include "vm/runtime_error.h"

namespace belno::natives {
namespace {

using testing::FindNative;
using testing::MakeClass;
using testing::NativeFrame;
using testing::Str;

// Looks the name up in the abstract list, which holds the table operations shared by both kinds of
// table.
NativeProc Native(const char* name) {
  return FindNative(AbstractHashTableNatives(), name);
}

class HashtableNatives : public testing::NativesTest {
 protected:
  // A table made by _n_init of the given kind, as a host value.
  TValue NewTable(bool byValue) {
    NativeFrame f(TValue::Null(), {});
    // Index 0 of each kind's list is its _n_init; the registration test checks this for the light
    // kind.
    auto init = (byValue ? HashTableNatives() : LightHashTableNatives())[0].proc;
    return *f.Call(init);
  }
  // Runs one native with self_ as the receiver. The result is assigned into a held slot and
  // remembered, so ReleaseResults can null it later.
  TValue Call(const char* name, std::initializer_list<TValue> args) {
    NativeFrame f(self_, args);
    TValue out = TValue::Null();
    AssignValue(&out, f.Call(Native(name)));
    results_.push_back(out);
    return out;
  }
  // StoreNull on each remembered result drops what it held. Tests that count live strings call
  // this before destroying a table, so that only the table's own references are left.
  void ReleaseResults() {
    for (TValue& r : results_) StoreNull(&r);
  }
  // Results are released before the base teardown runs.
  void TearDown() override {
    ReleaseResults();
    testing::NativesTest::TearDown();
  }
  const TValue self_ = TValue::Int(42);  // stands for the script's table object

 private:
  std::vector<TValue> results_;
};

TEST_F(HashtableNatives, PutGetRemoveSizeAndIterate) {
  const TValue table = NewTable(true);
  EXPECT_EQ(ValueToText(&table), "THashtable");
  const TValue put = Call("_n_put", {table, Str("k"), TValue::Int(1)});
  EXPECT_EQ(put.i, 42) << "put yields the receiver";
  Call("_n_put", {table, TValue::Int(2), Str("two")});
  Call("_n_put", {table, TValue::Int(3), TValue::Float(3.5f)});
  // Putting "k" again replaces its value, so the size stays 3 (keys "k", 2 and 3) and get "k"
  // yields 11.
  Call("_n_put", {table, Str("k"), TValue::Int(11)});
  EXPECT_EQ(Call("_n_size", {table}).i, 3);
  TValue got = Call("_n_get", {table, Str("k")});
  EXPECT_EQ(got.i, 11);
  got = Call("_n_get", {table, TValue::Int(9)});
  EXPECT_EQ(got.tag, vkNull);
  got = Call("_n_remove", {table, TValue::Int(2)});
  EXPECT_EQ(ValueToText(&got), "two");
  EXPECT_EQ(Call("_n_size", {table}).i, 2);

  EXPECT_EQ(Call("_n_startFind", {table}).i, 42);
  std::vector<std::string> keys;
  // hasNext answers 1 while keys remain. After the two keys left by the removal it stops, and one
  // more nextKey yields null.
  while (Call("_n_hasNext", {table}).i == 1) {
    TValue k = Call("_n_nextKey", {table});
    keys.push_back(ValueToText(&k));
  }
  EXPECT_EQ(keys.size(), 2u);
  TValue none = Call("_n_nextKey", {table});
  EXPECT_EQ(none.tag, vkNull);

  // Drops the held results first, so that destroying the table is what must bring the live String
  // count to 0.
  ReleaseResults();
  Call("_n_destroy", {table});
  EXPECT_EQ(StringClass->LiveInstanceCount(), 0) << "the destroyed table released its keys";
}

TEST_F(HashtableNatives, TheTwoInitsMakeTheTwoKinds) {
  const TValue light = NewTable(false);
  EXPECT_EQ(ValueToText(&light), "TLightHashtable");
  Call("_n_put", {light, Str("k"), TValue::Int(1)});
  Call("_n_put", {light, Str("k"), TValue::Int(2)});
  // The light table compares object keys by identity, so two Str("k") objects count as two keys
  // where the by-value table would keep one.
  EXPECT_EQ(Call("_n_size", {light}).i, 2) << "two String objects are two keys";
  Call("_n_destroy", {light});
}

TEST_F(HashtableNatives, TooFewArgumentsDoNothing) {
  const TValue table = NewTable(true);
  const struct {
    const char* name;
    int32_t needs;
  } natives[] = {{"_n_get", 2},     {"_n_put", 3},    {"_n_startFind", 1}, {"_n_hasNext", 1},
                 {"_n_nextKey", 1}, {"_n_remove", 2}, {"_n_size", 1},      {"_n_destroy", 1}};
  for (const auto& n : natives) {
    // Three arguments are supplied, but each native is called with one fewer than it needs. It
    // must then return the receiver 42 and leave the table untouched, which is why the size
    // afterwards is still 0.
    NativeFrame f(self_, {table, TValue::Int(1), TValue::Int(2)});
    TValue* r = f.Call(Native(n.name), n.needs - 1);
    EXPECT_EQ(r->tag, vkInt) << n.name;
    EXPECT_EQ(r->i, 42) << n.name;
  }
  EXPECT_EQ(Call("_n_size", {table}).i, 0);
  Call("_n_destroy", {table});
}

TEST_F(HashtableNatives, AnythingButALiveTableIsARunTimeError) {
  const TValue table = NewTable(true);
  Call("_n_destroy", {table});
  auto* body = new TfString("x");
  // The destroyed table, a host value that is not a table, an int, null and a String must each be
  // rejected by every abstract native with the same HashTable error text.
  const TValue notTables[] = {table, testing::Host(body), TValue::Int(5), TValue::Null(), Str("t")};
  for (const TValue& bad : notTables) {
    for (const auto& b : AbstractHashTableNatives()) {
      NativeFrame f(self_, {bad, TValue::Int(1), TValue::Int(2)});
      try {
        f.Call(b.proc);
        ADD_FAILURE() << b.name << " accepted " << ValueToText(&bad);
      } catch (const ERuntimeError& e) {
        EXPECT_EQ(e.what(), "HashTable" + SJ(":無効なハンドルです"));
      }
    }
  }
  delete body;
}

TEST_F(HashtableNatives, RegistrationFindsTheThreeClassesByName) {
  TRTTI* abstract = MakeClass("AbstractHashTable", {}, ObjectClass);
  for (const auto& b : AbstractHashTableNatives())
    abstract->AddMethod(new TNativeFunction(abstract, InternSymbol(b.name)));
  TRTTI* light = MakeClass("LightHashTable", {}, abstract);
  light->AddMethod(new TNativeFunction(light, InternSymbol("_n_init")));
  // Only AbstractHashTable and LightHashTable exist at this point. Registration must bind what it
  // can and leave boxes empty.
  RegisterHashtableNatives();  // HashTable itself is missing: it simply gets no natives
  EXPECT_TRUE(boxes.empty());
  for (const auto& b : AbstractHashTableNatives()) {
    // LightHashTable reaches these natives through its base class, and each must carry the proc
    // from the abstract list.
    auto* fn = dynamic_cast<TNativeFunction*>(light->FindMethod(b.name));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->Proc, b.proc) << "inherited natives are bound with the base class";
  }
  auto* init = dynamic_cast<TNativeFunction*>(light->FindMethod("_n_init"));
  EXPECT_EQ(init->Proc, LightHashTableNatives()[0].proc);
  const std::vector<std::string> order = {"_n_get",     "_n_put",    "_n_startFind", "_n_hasNext",
                                          "_n_nextKey", "_n_remove", "_n_size",      "_n_destroy"};
  // The order of the abstract list is fixed, and the kernel declaration test compares the lists
  // against the declared order.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(AbstractHashTableNatives()[i].name, order[i]);
  // The derived class is destroyed before its base.
  DestroyResource(light);
  DestroyResource(abstract);
}

}  // namespace
}  // namespace belno::natives
