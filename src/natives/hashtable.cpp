#include "natives/hashtable.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "vm/host_registry.h"
#include "vm/string_body.h"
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

// THashtable's equality, by the stored key's tag. `keyText` is the key's String text
// (nullptr when the key is no String); `display` its display text, made on first need
// and kept for the next entry of the same scan.
bool EqualByValue(const TValue& stored, const TValue& key, const std::string* keyText,
                  std::optional<std::string>& display) {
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
        if (keyText) return *keyText == *text;
        if (!display) display = ValueToText(&key);
        return *display == *text;
      }
      return key.tag == vkObject && key.u == stored.u;
    default:
      // Host values, references and error values: the same one. (Comparing them never
      // equal would make such a key impossible to find again and every put of it a
      // new entry.)
      return key.tag == stored.tag && key.u == stored.u;
  }
}

// The identity of a key in a light table: tag and payload.
uint64_t IdentityOf(const TValue& v) {
  return (static_cast<uint64_t>(v.tag) << 32) | v.u;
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
  FoundIndex = Locate(key, FoundBucket);
  if (FoundIndex < 0) return nullptr;
  return &Buckets[static_cast<size_t>(FoundBucket)][static_cast<size_t>(FoundIndex)];
}

int32_t TAbstractHashtable::Locate(const TValue& key, int32_t b) {
  return Scan(key, b);
}

int32_t TAbstractHashtable::Scan(const TValue& key, int32_t b) {
  const auto& bucket = Buckets[static_cast<size_t>(b)];
  for (size_t i = 0; i < bucket.size(); ++i)
    if (KeyEquals(bucket[i], key)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TAbstractHashtable::PositionOf(int32_t b, uint64_t serial) const {
  const auto& bucket = Buckets[static_cast<size_t>(b)];
  auto it = std::lower_bound(bucket.begin(), bucket.end(), serial,
                             [](const TEntry& e, uint64_t s) { return e.serial < s; });
  if (it == bucket.end() || it->serial != serial) return -1;
  return static_cast<int32_t>(it - bucket.begin());
}

void TAbstractHashtable::Put(const TValue& key, const TValue& value) {
  // Copies first: the arguments may not outlive a release below.
  const TValue k = key, v = value;
  if (TEntry* found = Find(k)) {
    Unindex(*found);
  } else {
    auto& bucket = Buckets[static_cast<size_t>(FoundBucket)];
    bucket.push_back({TValue::Null(), TValue::Null(), nextSerial_++});
    FoundIndex = static_cast<int32_t>(bucket.size()) - 1;
  }
  TEntry& e = Buckets[static_cast<size_t>(FoundBucket)][static_cast<size_t>(FoundIndex)];
  try {
    AssignValue(&e.key, &k);
  } catch (...) {
    Index(FoundBucket, e);  // the old key stays
    throw;
  }
  Index(FoundBucket, e);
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
  Unindex(*found);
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
  DropIndex();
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
  std::optional<std::string> display;
  return EqualByValue(entry.key, key, StringKeyText(key), display);
}

int32_t THashtable::Locate(const TValue& key, int32_t b) {
  const bool indexed = Revalidate();
  const std::string* keyText = StringKeyText(key);
  if (keyText && indexed) {
    auto it = textIndex_.find(*keyText);
    if (it == textIndex_.end()) return -1;
    const int32_t i = PositionOf(b, it->second);
    // Its String may have lost its text in ways that do not report.
    if (i >= 0) {
      const std::string* text = StringKeyText(Buckets[static_cast<size_t>(b)][static_cast<size_t>(i)].key);
      if (text && *text == *keyText) return i;
    }
    GiveUpIndex();
  }
  const auto& bucket = Buckets[static_cast<size_t>(b)];
  std::optional<std::string> display;
  for (size_t i = 0; i < bucket.size(); ++i)
    if (EqualByValue(bucket[i].key, key, keyText, display)) return static_cast<int32_t>(i);
  return -1;
}

bool THashtable::Current() const {
  return built_ && epoch_ == StringTextEpoch();
}

bool THashtable::Revalidate() {
  if (scanOnly_) return false;
  if (Current()) return true;
  textIndex_.clear();
  if (StringBodiesExposed()) {
    GiveUpIndex();
    return false;
  }
  epoch_ = StringTextEpoch();
  built_ = true;
  for (int32_t b = 0; b < kBuckets; ++b) {
    for (const TEntry& e : Buckets[static_cast<size_t>(b)]) {
      if (!Enter(b, e)) {
        GiveUpIndex();
        return false;
      }
    }
  }
  return true;
}

bool THashtable::Enter(int32_t b, const TEntry& e) {
  const std::string* text = StringKeyText(e.key);
  // A String that took another text after it was stored may sit in another bucket than
  // its text's, or beside a String of the same text: only a scan says which entry a key
  // finds then.
  return !text || (BucketOfHash(TextKeyHash(*text)) == b &&
                   textIndex_.try_emplace(*text, e.serial).second);
}

void THashtable::Unindex(TEntry& e) {
  if (!Current()) return;
  const std::string* text = StringKeyText(e.key);
  if (!text) return;
  auto it = textIndex_.find(*text);
  if (it != textIndex_.end() && it->second == e.serial) {
    textIndex_.erase(it);
  } else {
    GiveUpIndex();  // a String the index does not know under its text
  }
}

void THashtable::Index(int32_t b, TEntry& e) {
  if (scanOnly_ || !Current()) return;  // made again at the next lookup
  if (!Enter(b, e)) GiveUpIndex();
}

void THashtable::DropIndex() {
  textIndex_.clear();
  built_ = false;
  scanOnly_ = false;  // what the index could not describe goes with the entries
}

void THashtable::GiveUpIndex() {
  textIndex_.clear();
  built_ = false;
  scanOnly_ = true;
}

uint32_t TLightHashtable::Hash(const TValue& key) const {
  return GeneralKeyHash(key.tag, key.u);
}

bool TLightHashtable::KeyEquals(const TEntry& entry, const TValue& key) const {
  return entry.key.tag == key.tag && entry.key.u == key.u;
}

int32_t TLightHashtable::Locate(const TValue& key, int32_t b) {
  auto it = index_.find(IdentityOf(key));
  if (it == index_.end()) return -1;
  const int32_t i = PositionOf(b, it->second);
  return i >= 0 ? i : Scan(key, b);
}

void TLightHashtable::Unindex(TEntry& e) {
  auto it = index_.find(IdentityOf(e.key));
  if (it != index_.end() && it->second == e.serial) index_.erase(it);
}

void TLightHashtable::Index(int32_t, TEntry& e) {
  index_.try_emplace(IdentityOf(e.key), e.serial);
}

}  // namespace belno::natives
