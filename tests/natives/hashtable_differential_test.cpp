// The tables against a plain model of their algorithm: 32 buckets, each scanned from its
// first entry for the first equal key, compared on the keys' current state. The tables
// answer String keys (by-value) and every key (light) through an index; the model has
// none, so any difference in a result, a stored key or the iteration order is a fault of
// the index.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "natives/hashtable.h"
#include "natives/natives_fixture.h"
#include "natives/reflection_natives.h"
#include "natives/string_natives.h"
#include "vm/string_body.h"

namespace belno::natives {
namespace {

using testing::FindNative;
using testing::NativeFrame;
using testing::Str;

class ModelTable {
 public:
  explicit ModelTable(bool byValue) : byValue_(byValue) {}

  void Put(const TValue& key, const TValue& value) {
    int32_t b = 0;
    const int32_t i = Find(key, &b);
    if (i < 0) {
      buckets_[b].push_back({key, value});
    } else {
      buckets_[b][i] = {key, value};
    }
  }
  TValue Get(const TValue& key) const {
    int32_t b = 0;
    const int32_t i = Find(key, &b);
    return i < 0 ? TValue::Null() : buckets_[b][i].second;
  }
  TValue Remove(const TValue& key) {
    int32_t b = 0;
    const int32_t i = Find(key, &b);
    if (i < 0) return TValue::Null();
    const TValue v = buckets_[b][i].second;
    buckets_[b].erase(buckets_[b].begin() + i);
    return v;
  }
  int32_t Size() const {
    size_t n = 0;
    for (const auto& bucket : buckets_) n += bucket.size();
    return static_cast<int32_t>(n);
  }
  void Clear() {
    for (auto& bucket : buckets_) bucket.clear();
  }
  // Every entry in iteration order: bucket 0 to 31, each in insertion order.
  std::vector<std::pair<TValue, TValue>> Entries() const {
    std::vector<std::pair<TValue, TValue>> all;
    for (const auto& bucket : buckets_) all.insert(all.end(), bucket.begin(), bucket.end());
    return all;
  }

 private:
  static const std::string* TextOf(const TValue& v) {
    return v.tag == vkObject ? StringText(ObjectOf(v)) : nullptr;
  }
  uint32_t Hash(const TValue& key) const {
    if (byValue_)
      if (const std::string* text = TextOf(key)) return TextKeyHash(*text);
    return GeneralKeyHash(key.tag, key.u);
  }
  bool Equal(const TValue& stored, const TValue& key) const {
    if (!byValue_) return stored.tag == key.tag && stored.u == key.u;
    const auto number = [](const TValue& v) {
      return v.tag == vkInt ? static_cast<double>(v.i) : static_cast<double>(v.f);
    };
    switch (stored.tag) {
      case vkNull:
      case vkUnset:
        return key.tag == vkNull || key.tag == vkUnset;
      case vkInt:
      case vkFloat:
        return (key.tag == vkInt || key.tag == vkFloat) && number(stored) == number(key);
      case vkObject:
        if (const std::string* text = TextOf(stored))
          return key.tag != vkHost && ValueToText(&key) == *text;
        return key.tag == vkObject && key.u == stored.u;
      default:
        return key.tag == stored.tag && key.u == stored.u;
    }
  }
  int32_t Find(const TValue& key, int32_t* b) const {
    *b = BucketOfHash(Hash(key));
    const auto& bucket = buckets_[*b];
    for (size_t i = 0; i < bucket.size(); ++i)
      if (Equal(bucket[i].first, key)) return static_cast<int32_t>(i);
    return -1;
  }

  bool byValue_;
  std::array<std::vector<std::pair<TValue, TValue>>, 32> buckets_;
};

bool Same(const TValue& a, const TValue& b) {
  return a.tag == b.tag && a.u == b.u;
}

std::string Show(const TValue& v) {
  return ValueToText(&v) + " (tag " + std::to_string(v.tag) + ", " + std::to_string(v.u) + ")";
}

class HashtableAgainstModel : public testing::NativesTest {
 protected:
  void SetUp() override {
    testing::NativesTest::SetUp();
    // Texts that share byte sums ("k12", "k21", "21k"), that are the display texts of
    // other keys ("1", "1.5", "null", an object's), and a few plain ones; two String
    // objects each.
    objects_ = {Keep(testing::Obj(ObjectClass->NewInstance())),
                Keep(testing::Obj(ObjectClass->NewInstance()))};
    std::vector<std::string> texts = {"1", "2", "1.5", "28", "k12", "k21", "21k", "null",
                                      "", "x", "yy", ValueToText(&objects_[0])};
    for (const std::string& text : texts) {
      strings_.push_back(Keep(Str(text)));
      strings_.push_back(Keep(Str(text)));
    }
    host_ = new TfString("host");
    keys_ = strings_;
    for (const TValue& o : objects_) keys_.push_back(o);
    for (int32_t i : {0, 1, 2, 12, 21, 28, -1}) keys_.push_back(TValue::Int(i));
    for (float f : {1.0f, 1.5f, 2.0f, 28.0f, 0.0f}) keys_.push_back(TValue::Float(f));
    keys_.push_back(TValue::Null());
    keys_.push_back(TValue::Unset(3));
    keys_.push_back(testing::Host(host_));
  }
  void TearDown() override {
    for (TValue& v : kept_) StoreNull(&v);
    delete host_;
    testing::NativesTest::TearDown();
  }
  TValue Keep(TValue v) {
    ValueAddRef(&v);
    kept_.push_back(v);
    return v;
  }

  // Compares every entry, in order: the stored key object itself, not only its text.
  void ExpectSameContents(TAbstractHashtable& t, const ModelTable& model, const std::string& at) {
    const auto want = model.Entries();
    ASSERT_EQ(t.Size(), model.Size()) << at;
    std::vector<TValue> keys;
    TValue k = TValue::Null();
    for (t.StartIteration(); t.HasNext();) {
      t.NextKey(&k);
      keys.push_back(k);
    }
    StoreNull(&k);
    ASSERT_EQ(keys.size(), want.size()) << at;
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_TRUE(Same(keys[i], want[i].first))
          << at << ": entry " << i << " is " << Show(keys[i]) << ", want " << Show(want[i].first);
      TValue v = TValue::Null();
      t.Get(keys[i], &v);
      ASSERT_TRUE(Same(v, model.Get(keys[i]))) << at << ": value of " << Show(keys[i]);
    }
  }

  // Random puts, gets, removes and now and then a clear or a change of a String's text
  // through the String natives; every result is compared with the model.
  void Run(TAbstractHashtable& t, bool byValue, uint32_t seed, int32_t changeEvery) {
    ModelTable model(byValue);
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const NativeProc initString = FindNative(StringNatives(), "native_init");
    const NativeProc freeBody = FindNative(StringNatives(), "_free_body");
    int32_t serial = 0;
    for (int32_t step = 0; step < 4000; ++step) {
      const std::string at = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      const TValue key = keys_[pick(keys_.size())];
      const int32_t op = static_cast<int32_t>(pick(100));
      TValue r = TValue::Int(-99);
      if (op < 45) {
        const TValue value = TValue::Int(serial++);
        t.Put(key, value);
        model.Put(key, value);
      } else if (op < 75) {
        t.Get(key, &r);
        ASSERT_TRUE(Same(r, model.Get(key))) << at << ": get " << Show(key);
      } else if (op < 93) {
        t.Remove(key, &r);
        ASSERT_TRUE(Same(r, model.Remove(key))) << at << ": remove " << Show(key);
      } else if (op < 94) {
        t.Clear();
        model.Clear();
      } else if (changeEvery > 0 && step % changeEvery == 0) {
        // A String takes a one-byte text, or loses its body. "1Xq", "2Kr" and "8Qx"
        // share their buckets: a String may take a new text and stay in its bucket.
        TValue s = strings_[pick(strings_.size())];
        for (int tries = 0; tries < 8 && ValueToText(&s).size() > 1; ++tries)
          s = strings_[pick(strings_.size())];
        if (op < 97) {
          NativeFrame f(s, {TValue::Int(static_cast<int32_t>("12xXqKr8Q"[pick(9)]))});
          f.Call(initString);
        } else {
          NativeFrame f(s, {*FieldSlotByName(ObjectOf(s), "_body")});
          f.Call(freeBody);
        }
      }
      StoreNull(&r);
      if (step % 97 == 0) ExpectSameContents(t, model, at);
    }
    ExpectSameContents(t, model, "seed " + std::to_string(seed) + " end");
  }

  std::vector<TValue> kept_;
  std::vector<TValue> objects_;
  std::vector<TValue> strings_;
  std::vector<TValue> keys_;
  TfString* host_ = nullptr;
};

TEST_F(HashtableAgainstModel, ByValueTableWithStableTexts) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    THashtable t;
    Run(t, true, seed, 0);
    // Without changes of text the index answered every String key.
    if (!StringBodiesExposed()) {
      EXPECT_TRUE(t.Indexed()) << "seed " << seed;
    }
  }
}

TEST_F(HashtableAgainstModel, ByValueTableWhileStringsChangeTheirTexts) {
  for (uint32_t seed : {4u, 5u, 6u, 7u}) {
    THashtable t;
    Run(t, true, seed, 7);
  }
}

TEST_F(HashtableAgainstModel, LightTable) {
  for (uint32_t seed : {8u, 9u}) {
    TLightHashtable t;
    Run(t, false, seed, 5);
  }
}

// A String that takes another text of its own bucket is found by that text at once.
TEST_F(HashtableAgainstModel, AStringThatTakesANewTextIsFoundByIt) {
  THashtable t;
  const TValue one = strings_[0];  // "1"; "X" shares its bucket
  ASSERT_EQ(BucketOfHash(TextKeyHash("1")), BucketOfHash(TextKeyHash("X")));
  t.Put(strings_[2], TValue::Int(2));
  t.Put(one, TValue::Int(1));
  NativeFrame f(one, {TValue::Int('X')});
  f.Call(FindNative(StringNatives(), "native_init"));
  TValue r = TValue::Null();
  t.Get(one, &r);
  EXPECT_EQ(r.i, 1);
  t.Get(Keep(Str("1")), &r);
  EXPECT_EQ(r.tag, vkNull);
  t.Put(Keep(Str("X")), TValue::Int(3));
  EXPECT_EQ(t.Size(), 2) << "the put found the changed String and replaced it";
  t.Clear();
}

// A script that reaches a String's body slot itself (here by reflection) may give any
// String any text at any time: the tables stop trusting their index, for good.
TEST_F(HashtableAgainstModel, ABodyGivenByReflectionIsFoundByItsNewText) {
  THashtable t;
  ModelTable model(true);
  const TValue a = strings_[8];   // "k12"
  const TValue b = strings_[14];  // "x"
  for (const TValue& k : {a, b}) {
    t.Put(k, TValue::Int(1));
    model.Put(k, TValue::Int(1));
  }
  TValue bodyOfA = *FieldSlotByName(ObjectOf(a), "_body");
  TValue* slotOfB = FieldSlotByName(ObjectOf(b), "_body");
  const TValue bodyOfB = *slotOfB;
  {
    NativeFrame f(b, {TValue::Int(0), bodyOfA});  // b's body becomes a's: b reads "k12"
    f.Call(FindNative(ReflectionNatives(), "_n_setValueByIndex"));
  }
  EXPECT_TRUE(StringBodiesExposed());
  EXPECT_FALSE(t.Indexed());
  const TValue other = Keep(Str("k12"));
  TValue r = TValue::Null();
  t.Get(other, &r);
  EXPECT_TRUE(Same(r, model.Get(other)));
  t.Put(other, TValue::Int(2));
  model.Put(other, TValue::Int(2));
  ExpectSameContents(t, model, "after the change");
  t.Clear();
  *slotOfB = bodyOfB;  // each String frees its own body again
}

}  // namespace
}  // namespace belno::natives
