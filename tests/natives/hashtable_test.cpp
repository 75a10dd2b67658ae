/*
 * Tests the table classes directly: the hash functions, the by-value THashtable and the
 * identity-keyed TLightHashtable, both used through TAbstractHashtable. An entry sits in the
 * bucket that BucketOfHash picks from its key's hash. Get, Put and Remove search only that bucket
 * and compare keys there with KeyEquals, so equal keys that hash to different buckets never match.
 * Iteration is StartIteration followed by HasNext and NextKey until NextKey yields null; it walks
 * bucket by bucket and must stay inside the table while the table changes. Each test drops its own
 * references with StoreNull or Clear, or by freeing the table.
 */
#include "natives/hashtable.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "natives/natives_fixture.h"
#include "vm/string_body.h"

namespace belno::natives {
namespace {

using testing::Host;
using testing::Str;

TEST(HashFunctions, FollowTheirFormulas) {
  // Reference values computed independently with arbitrary-precision arithmetic.
  EXPECT_EQ(GeneralKeyHash(vkNull, 0), 0u);
  EXPECT_EQ(GeneralKeyHash(vkInt, 1), 210047482u);
  EXPECT_EQ(GeneralKeyHash(vkInt, 0xFFFFFFFFu), 92165360u);
  EXPECT_EQ(TextKeyHash(""), 0u);
  // A one-character text hashes to its character code times the factor, keeping only the low 30
  // bits.
  EXPECT_EQ(TextKeyHash("a"), (97u * 3909202805u) & 0x3FFFFFFFu);
  EXPECT_EQ(TextKeyHash("ab"), 1011593759u);
  EXPECT_EQ(70009u * 48828125u, 3909202805u) << "the text hash's factor";
  // Hash 210047482, which is the hash of int 1, falls in bucket 6. The largest 30-bit hash falls
  // in bucket 31 and hash 0 in bucket 0.
  EXPECT_EQ(BucketOfHash(210047482u), 6);
  EXPECT_EQ(BucketOfHash(1011593759u), 30);
  EXPECT_EQ(BucketOfHash(0x3FFFFFFFu), 31);
  EXPECT_EQ(BucketOfHash(0), 0);
}

// Tables are freed by the test; the fixture checks that nothing of them is left.
class Hashtables : public testing::NativesTest {
 protected:
  // Collects the display text of each key in iteration order. k is reused for every NextKey and
  // nulled at the end, so it keeps no reference to a key.
  std::vector<std::string> Keys(TAbstractHashtable& t) {
    std::vector<std::string> keys;
    TValue k = TValue::Null();
    for (t.StartIteration(); t.HasNext();) {
      t.NextKey(&k);
      keys.push_back(ValueToText(&k));
    }
    StoreNull(&k);
    return keys;
  }
};

TEST_F(Hashtables, ByValueTableKeepsOneEntryPerTextLightTableOnePerObject) {
  auto byValue = std::make_unique<THashtable>();
  auto light = std::make_unique<TLightHashtable>();
  // Two distinct String objects with the same text. Each gets an extra reference so that it
  // outlives both tables.
  TValue first = Str("key"), second = Str("key");
  ValueAddRef(&first);
  ValueAddRef(&second);
  for (TAbstractHashtable* t : {static_cast<TAbstractHashtable*>(byValue.get()),
                                static_cast<TAbstractHashtable*>(light.get())}) {
    t->Put(first, TValue::Int(1));
    t->Put(second, TValue::Int(2));
  }
  ASSERT_EQ(byValue->Size(), 1);
  const auto& entry = byValue->Bucket(BucketOfHash(TextKeyHash("key")))[0];
  // In the by-value table the second Put matches the first key by text and replaces both the key
  // and the value.
  EXPECT_EQ(entry.key.u, second.u) << "the entry takes the second key object";
  EXPECT_EQ(entry.value.i, 2);
  EXPECT_EQ(ObjectOf(first)->refCount, 2) << "held by the slot and the light table only";
  // Three references: the test's own, the by-value entry's and the light table's.
  EXPECT_EQ(ObjectOf(second)->refCount, 3);
  EXPECT_EQ(light->Size(), 2);
  TValue r = TValue::Null();
  TValue other = Str("key");  // a third object with the same text
  // A third object with the same text is found by its text in the by-value table, but the light
  // table only matches the exact objects that were put.
  byValue->Get(other, &r);
  EXPECT_EQ(r.i, 2);
  light->Get(other, &r);
  EXPECT_EQ(r.tag, vkNull);
  light->Get(first, &r);
  EXPECT_EQ(r.i, 1);
  byValue.reset();
  light.reset();
  EXPECT_EQ(ObjectOf(first)->refCount, 1) << "a freed table lets go of its keys";
  StoreNull(&first);
  StoreNull(&second);
}

TEST_F(Hashtables, ByValueKeysCompareByKind) {
  THashtable t;
  TValue r = TValue::Null();
  // Numbers: equal values match only when both kinds land in the same bucket.
  t.Put(TValue::Int(1), TValue::Int(10));
  // Get searches only the bucket of the float's hash.
  t.Get(TValue::Float(1.0f), &r);
  ASSERT_NE(BucketOfHash(GeneralKeyHash(vkInt, 1)), t.BucketOf(TValue::Float(1.0f)));
  EXPECT_EQ(r.tag, vkNull) << "1 and 1.0 hash to different buckets";
  t.Put(TValue::Int(28), TValue::Int(280));
  // 28 is a value whose int and float hashes share a bucket, so the value comparison is actually
  // reached.
  ASSERT_EQ(t.BucketOf(TValue::Int(28)), t.BucketOf(TValue::Float(28.0f)));
  t.Get(TValue::Float(28.0f), &r);
  EXPECT_EQ(r.i, 280) << "28 and 28.0 share a bucket and are equal";
  // Null and unset are equal keys (in different buckets, so equality alone is no find).
  const TAbstractHashtable::TEntry nullEntry{TValue::Null(), TValue::Null()};
  EXPECT_TRUE(t.KeyEquals(nullEntry, TValue::Unset(3)));
  EXPECT_FALSE(t.KeyEquals(nullEntry, TValue::Int(0)));
  const TAbstractHashtable::TEntry textEntry{Str("5"), TValue::Null()};
  EXPECT_TRUE(t.KeyEquals(textEntry, TValue::Int(5))) << "a String key equals any value's text";
  // The light table does not treat null and unset as equal.
  EXPECT_FALSE(TLightHashtable().KeyEquals(nullEntry, TValue::Unset(3)));
  t.Put(TValue::Null(), TValue::Int(5));
  // Other objects by identity; host values by identity too.
  TValue obj = testing::Obj(ObjectClass->NewInstance());
  ValueAddRef(&obj);
  t.Put(obj, TValue::Int(7));
  t.Get(obj, &r);
  EXPECT_EQ(r.i, 7);
  TValue another = testing::Obj(ObjectClass->NewInstance());
  t.Get(another, &r);
  EXPECT_EQ(r.tag, vkNull);
  auto* body = new TfString("host");
  t.Put(Host(body), TValue::Int(1));
  t.Put(Host(body), TValue::Int(2));
  t.Get(Host(body), &r);
  EXPECT_EQ(r.i, 2) << "a host key is found again and stored once";
  // Five entries: 1, 28, null, the plain object, and the host key stored once.
  EXPECT_EQ(t.Size(), 5);
  // Clear releases the object key, leaving only the test's reference. The host body is deleted by
  // the test itself.
  t.Clear();
  delete body;
  EXPECT_EQ(ObjectOf(obj)->refCount, 1);
  StoreNull(&obj);
}

TEST_F(Hashtables, SizeRemoveAndAbsentKeys) {
  THashtable t;
  // r starts as non-null, so the check proves that Get writes null for an absent key.
  TValue r = TValue::Int(99);
  t.Get(TValue::Int(3), &r);
  EXPECT_EQ(r.tag, vkNull);
  t.Put(TValue::Int(1), Str("one"));
  t.Put(Str("two"), TValue::Int(2));
  t.Put(TValue::Float(3.5f), TValue::Int(3));
  t.Remove(TValue::Int(1), &r);
  EXPECT_EQ(ValueToText(&r), "one");
  EXPECT_EQ(t.Size(), 2);
  t.Remove(TValue::Int(1), &r);  // gone already: null, nothing changes
  EXPECT_EQ(r.tag, vkNull);
  EXPECT_EQ(t.Size(), 2);
  t.Remove(Str("two"), &r);
  EXPECT_EQ(r.i, 2);
  EXPECT_EQ(t.Size(), 1);
  t.Clear();
  EXPECT_EQ(t.Size(), 0);
  EXPECT_EQ(StringClass->LiveInstanceCount(), 0) << "removed entries released their strings";
}

TEST_F(Hashtables, IterationRunsBucketByBucketInInsertionOrder) {
  TLightHashtable t;
  EXPECT_FALSE(t.HasNext()) << "before any start";
  t.StartIteration();
  EXPECT_FALSE(t.HasNext()) << "an empty table has nothing at once";
  std::vector<std::pair<int32_t, int32_t>> expected;  // (bucket, key) in insertion order
  // Keys 0, 7, … 98, fifteen in all. Sorting the pairs stably by bucket gives the expected order:
  // bucket by bucket, with insertion order kept inside each bucket.
  for (int32_t k = 0; k < 100; k += 7) {
    t.Put(TValue::Int(k), TValue::Null());
    expected.push_back({t.BucketOf(TValue::Int(k)), k});
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> want;
  std::set<int32_t> buckets;
  for (auto& [b, k] : expected) {
    want.push_back(std::to_string(k));
    buckets.insert(b);
  }
  ASSERT_GT(buckets.size(), 3u) << "the keys must spread over several buckets";
  EXPECT_EQ(Keys(t), want);
  // k starts as int 1, so a null result proves that NextKey overwrote it.
  TValue k = TValue::Int(1);
  t.NextKey(&k);
  EXPECT_EQ(k.tag, vkNull) << "past the end: null, and it stays there";
  EXPECT_FALSE(t.HasNext());
}

TEST_F(Hashtables, ChangingATableWhileIteratingStaysInsideIt) {
  THashtable t;
  for (int32_t k = 0; k < 64; ++k) t.Put(TValue::Int(k), TValue::Int(k));
  TValue key = TValue::Null(), r = TValue::Null();
  int steps = 0;
  // The cap of 1000 steps turns a loop that never ends into a failure instead of a hang. Each step
  // removes the current key and key×7 mod 64, and the first 20 steps also add a new key.
  for (t.StartIteration(); t.HasNext() && steps < 1000; ++steps) {
    t.NextKey(&key);
    // Remove this key and another, and add a new one.
    t.Remove(key, &r);
    t.Remove(TValue::Int((key.i * 7) % 64), &r);
    if (steps < 20) t.Put(TValue::Int(1000 + steps), TValue::Null());
  }
  EXPECT_LT(steps, 1000) << "the iteration ends";
  // And removing everything under a started iteration leaves it with nothing.
  t.StartIteration();
  t.Clear();
  EXPECT_FALSE(t.HasNext());
  t.NextKey(&key);
  EXPECT_EQ(key.tag, vkNull);
}

TEST_F(Hashtables, AStaleHandleAsAKeyIsNeverRead) {
  // Once the table is deleted, stale is a host value that points at freed memory.
  auto* gone = new TLightHashtable;
  const TValue stale = Host(gone);
  delete gone;
  THashtable t;
  // A String key in the bucket the stale handle hashes to: comparing the two must not
  // ask the freed object for its display text.
  const int32_t bucket = t.BucketOf(stale);
  std::string text;
  // Tries "0k", "1k" and so on until a text hashes into the stale handle's bucket. Get must then
  // compare the stale key against that String entry.
  for (int i = 0; text.empty(); ++i) {
    std::string candidate = std::to_string(i);
    candidate += 'k';
    if (BucketOfHash(TextKeyHash(candidate)) == bucket) text = candidate;
  }
  t.Put(Str(text), TValue::Int(1));
  TValue r = TValue::Int(5);
  t.Get(stale, &r);
  EXPECT_EQ(r.tag, vkNull);
  t.Clear();
}

TEST_F(Hashtables, OnlyLiveTablesAreFoundThroughValues) {
  auto* t = new THashtable;
  TValue v = Host(t);
  EXPECT_EQ(TAbstractHashtable::FromValue(&v), t);
  auto* body = new TfString("x");
  TValue notTable = Host(body);
  EXPECT_EQ(TAbstractHashtable::FromValue(&notTable), nullptr);
  // An int carrying the same bits as the handle must not be taken for a table.
  TValue number = TValue::Int(static_cast<int32_t>(v.u));
  EXPECT_EQ(TAbstractHashtable::FromValue(&number), nullptr);
  delete t;
  // FromValue returns null once the table is freed, so it checks that the table is live and not
  // only the pointer.
  EXPECT_EQ(TAbstractHashtable::FromValue(&v), nullptr) << "a freed table is no table";
  delete body;
}

}  // namespace
}  // namespace belno::natives
