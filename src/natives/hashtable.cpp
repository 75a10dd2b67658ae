#include "natives/hashtable.h"

#include <exception>

#include "vm/host_registry.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

int32_t liveTables = 0;

// The text of a String key, or nullptr for any other value.
const std::string* StringKeyText(const TValue& v) {
  if (v.tag != vkObject) return nullptr;
  const TInstance* inst = ObjectOf(v);
  return inst ? StringText(inst) : nullptr;
}

bool IsNumber(const TValue& v) {
  return v.tag == vkInt || v.tag == vkFloat;
}

// Exact for every int32 and every single.
double NumberOf(const TValue& v) {
  return v.tag == vkInt ? static_cast<double>(v.i) : static_cast<double>(v.f);
}

}  // namespace

uint32_t GeneralKeyHash(uint8_t tag, uint32_t payload) {
  return ((tag * 70009u + payload * 7000009u) * 48828125u) & 0x3FFFFFFFu;
}

uint32_t TextKeyHash(std::string_view text) {
  uint32_t h = 0;
  for (unsigned char c : text) h = (h + c * 3909202805u) & 0x3FFFFFFFu;
  return h;
}

// --- The table -------------------------------------------------------------------

TAbstractHashtable::TAbstractHashtable() {
  ++liveTables;
}

TAbstractHashtable::~TAbstractHashtable() {
  --liveTables;
  WithdrawHost(this);
  for (auto& bucket : Buckets) {
    for (TEntry& e : bucket) {
      for (TValue* v : {&e.key, &e.value}) {
        try {
          ValueRelease(v);
        } catch (const std::exception&) {
          // A count that was wrong already; the table goes all the same.
        }
      }
    }
  }
}

TAbstractHashtable* TAbstractHashtable::FromValue(const TValue* v) {
  return LiveHost<TAbstractHashtable>(v);
}

int32_t TAbstractHashtable::LiveCount() {
  return liveTables;
}

TAbstractHashtable::TEntry* TAbstractHashtable::Find(const TValue& key) {
  FoundBucket = BucketOf(key);
  FoundIndex = -1;
  auto& bucket = Buckets[static_cast<size_t>(FoundBucket)];
  for (size_t i = 0; i < bucket.size(); ++i) {
    if (KeyEquals(bucket[i], key)) {
      FoundIndex = static_cast<int32_t>(i);
      return &bucket[i];
    }
  }
  return nullptr;
}

void TAbstractHashtable::Put(const TValue& key, const TValue& value) {
  // Copies first: the arguments may not outlive a release below.
  const TValue k = key, v = value;
  if (!Find(k)) {
    auto& bucket = Buckets[static_cast<size_t>(FoundBucket)];
    bucket.push_back({TValue::Null(), TValue::Null()});
    FoundIndex = static_cast<int32_t>(bucket.size()) - 1;
  }
  TEntry& e = Buckets[static_cast<size_t>(FoundBucket)][static_cast<size_t>(FoundIndex)];
  AssignValue(&e.key, &k);
  AssignValue(&e.value, &v);
}

void TAbstractHashtable::Get(const TValue& key, TValue* result) {
  if (TEntry* e = Find(key)) {
    AssignValue(result, &e->value);
  } else {
    StoreNull(result);
  }
}

void TAbstractHashtable::Remove(const TValue& key, TValue* result) {
  TEntry* found = Find(key);
  if (!found) {
    StoreNull(result);
    return;
  }
  AssignValue(result, &found->value);
  TEntry e = *found;
  auto& bucket = Buckets[static_cast<size_t>(FoundBucket)];
  bucket.erase(bucket.begin() + FoundIndex);
  ValueRelease(&e.key);
  ValueRelease(&e.value);
}

int32_t TAbstractHashtable::Size() const {
  size_t n = 0;
  for (const auto& bucket : Buckets) n += bucket.size();
  return static_cast<int32_t>(n);
}

void TAbstractHashtable::Clear() {
  // Every entry goes even when one release fails; the first failure is raised after.
  std::exception_ptr failure;
  for (auto& bucket : Buckets) {
    std::vector<TEntry> entries;
    entries.swap(bucket);
    for (TEntry& e : entries) {
      for (TValue* v : {&e.key, &e.value}) {
        try {
          ValueRelease(v);
        } catch (...) {
          if (!failure) failure = std::current_exception();
        }
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// --- Iteration -------------------------------------------------------------------

void TAbstractHashtable::StartIteration() {
  IterBucket = 0;
  IterIndex = -1;
  Advance();
}

void TAbstractHashtable::Advance() {
  if (IterBucket >= kBuckets) return;
  ++IterIndex;
  while (IterBucket < kBuckets && static_cast<size_t>(IterIndex) >= Bucket(IterBucket).size()) {
    ++IterBucket;
    IterIndex = 0;
  }
}

bool TAbstractHashtable::HasNext() const {
  return IterBucket >= 0 && IterBucket < kBuckets && IterIndex >= 0 &&
         static_cast<size_t>(IterIndex) < Bucket(IterBucket).size();
}

void TAbstractHashtable::NextKey(TValue* result) {
  if (HasNext()) {
    AssignValue(result, &Bucket(IterBucket)[static_cast<size_t>(IterIndex)].key);
  } else {
    StoreNull(result);
  }
  Advance();
}

// --- The two kinds ---------------------------------------------------------------

uint32_t THashtable::Hash(const TValue& key) const {
  if (const std::string* text = StringKeyText(key)) return TextKeyHash(*text);
  return GeneralKeyHash(key.tag, key.u);
}

bool THashtable::KeyEquals(const TEntry& entry, const TValue& key) const {
  const TValue& stored = entry.key;
  switch (stored.tag) {
    case vkNull:
    case vkUnset:
      return key.tag == vkNull || key.tag == vkUnset;
    case vkInt:
    case vkFloat:
      return IsNumber(key) && NumberOf(stored) == NumberOf(key);
    case vkObject:
      if (const std::string* text = StringKeyText(stored)) {
        // A host value's text is its class name, read from the host object, which a
        // stale handle no longer has; no text of a String is meant to name a host.
        if (key.tag == vkHost) return false;
        if (const std::string* keyText = StringKeyText(key)) return *keyText == *text;
        return ValueToText(&key) == *text;
      }
      return key.tag == vkObject && key.u == stored.u;
    default:
      // Host values, references and error values: the same one. (Comparing them never
      // equal would make such a key impossible to find again and every put of it a
      // new entry.)
      return key.tag == stored.tag && key.u == stored.u;
  }
}

uint32_t TLightHashtable::Hash(const TValue& key) const {
  return GeneralKeyHash(key.tag, key.u);
}

bool TLightHashtable::KeyEquals(const TEntry& entry, const TValue& key) const {
  return entry.key.tag == key.tag && entry.key.u == key.u;
}

}  // namespace belno::natives
