// The storage of the script map classes HashTable and LightHashTable.
//
// A table is 32 buckets of entries; an entry is a key and a value, both counted copies
// (a table keeps the objects it stores alive). The two kinds differ only in how a key
// hashes and when two keys are equal:
// - THashtable compares by value: numbers by numeric value, a String key with any key
//   of the same display text (host values aside), null and unset alike, other objects
//   and host values by identity. A String key
//   hashes by its text, any other key by its tag and payload.
// - TLightHashtable compares by identity (same tag, same payload) and hashes every key,
//   Strings included, by tag and payload.
// Iteration runs bucket 0 to 31, each bucket in insertion order.
//
// Find scans a key's bucket from its first entry for the first equal key. With 32
// buckets that is a scan of n/32 entries, so each kind keeps an index that gives the
// same answer at once where that answer is certain: TLightHashtable for every key,
// THashtable for String keys (a String key equals only stored Strings of the same text,
// of which a bucket normally holds at most one). Everything else scans.
//
// Tables are host objects in the low arena: scripts hold them as vkHost values and free
// them explicitly. Since such a value may outlive its table, every live table is
// registered, and FromValue accepts only registered ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vm/value.h"

namespace belno::natives {

// Hash of any key by its 8-bit tag and 32-bit payload (unsigned 32-bit arithmetic):
// ((tag * 70009 + payload * 7000009) * 48828125) and 0x3FFFFFFF.
uint32_t GeneralKeyHash(uint8_t tag, uint32_t payload);
// Hash of a String key by its text: h := (h + c * 3909202805) and 0x3FFFFFFF per byte.
uint32_t TextKeyHash(std::string_view text);
// The bucket of a hash below 2^30: 0..31.
inline int32_t BucketOfHash(uint32_t h) {
  return static_cast<int32_t>((h & 0x3FFFFFFF) / 33554432u);
}

class TAbstractHashtable : public THostObject {
 public:
  static constexpr int32_t kBuckets = 32;

  struct TEntry {
    TValue key;
    TValue value;
    // Entries are numbered as they are made: a bucket's order is the order of serials.
    uint64_t serial = 0;
  };

  TAbstractHashtable();
  // Releases every key and value (failing releases are ignored) and unregisters.
  ~TAbstractHashtable() override;
  TAbstractHashtable(const TAbstractHashtable&) = delete;
  TAbstractHashtable& operator=(const TAbstractHashtable&) = delete;

  // The table a vkHost value names, or nullptr when the value is no live table.
  static TAbstractHashtable* FromValue(const TValue* v);
  static int32_t LiveCount();

  virtual uint32_t Hash(const TValue& key) const = 0;
  virtual bool KeyEquals(const TEntry& entry, const TValue& key) const = 0;

  int32_t BucketOf(const TValue& key) const { return BucketOfHash(Hash(key)); }

  // Looks for `key`: FoundBucket becomes its bucket and, when found, FoundIndex the
  // entry's index there (-1 when absent). Returns the entry or nullptr.
  TEntry* Find(const TValue& key);
  // Stores counted copies of `key` and `value`; an existing entry takes the new key too.
  void Put(const TValue& key, const TValue& value);
  // AssignValue of the stored value into `result`, or null when absent.
  void Get(const TValue& key, TValue* result);
  // Moves the stored value into `result` (null when absent, the table unchanged),
  // releases the key and deletes the entry.
  void Remove(const TValue& key, TValue* result);
  int32_t Size() const;
  // Releases every key and value and empties the buckets.
  void Clear();

  // Iteration: StartIteration, then NextKey while HasNext. Changing the table between
  // NextKey calls may skip or repeat entries but never reads outside the table.
  void StartIteration();
  bool HasNext() const;
  // AssignValue of the current entry's key into `result` (null when there is none),
  // then moves on.
  void NextKey(TValue* result);

  const std::vector<TEntry>& Bucket(int32_t i) const { return Buckets[static_cast<size_t>(i)]; }

  std::array<std::vector<TEntry>, kBuckets> Buckets;
  int32_t FoundBucket = 0;
  int32_t FoundIndex = -1;
  int32_t IterBucket = kBuckets;
  int32_t IterIndex = 0;

 protected:
  // The index of the first entry of bucket `b` whose key equals `key`, or -1.
  virtual int32_t Locate(const TValue& key, int32_t b);
  // The plain scan Locate stands for.
  int32_t Scan(const TValue& key, int32_t b);
  // The index of the entry numbered `serial` in bucket `b`, or -1.
  int32_t PositionOf(int32_t b, uint64_t serial) const;
  // The index's side of changing an entry's key: Unindex before, Index after.
  virtual void Unindex(TEntry&) {}
  virtual void Index(int32_t /*b*/, TEntry&) {}
  // Forgets the whole index (the entries are about to go).
  virtual void DropIndex() {}

 private:
  void Advance();
  uint64_t nextSerial_ = 0;
};

class THashtable : public TAbstractHashtable {
 public:
  std::string HostClassName() const override { return "THashtable"; }
  uint32_t Hash(const TValue& key) const override;
  bool KeyEquals(const TEntry& entry, const TValue& key) const override;

  // Whether String keys are looked up through the index (false once the table has met
  // a state the index cannot describe; it scans then, which is always exact).
  bool Indexed() { return Revalidate(); }

 protected:
  int32_t Locate(const TValue& key, int32_t b) override;
  void Unindex(TEntry& e) override;
  void Index(int32_t b, TEntry& e) override;
  void DropIndex() override;

 private:
  // Makes the index again when a String may have taken a new text since it was made;
  // false when the table must scan.
  bool Revalidate();
  // Whether the index describes the table as it is now.
  bool Current() const;
  // Enters the entry of bucket `b` when its key is a String; false when the index
  // cannot hold it.
  bool Enter(int32_t b, const TEntry& e);
  // Falls back to scanning for good (until the table is emptied).
  void GiveUpIndex();

  // Text of a String key -> serial of the entry of its bucket holding a String of that
  // text (a key's bucket holds at most one, since a put of an equal text replaces it).
  std::unordered_map<std::string, uint64_t> textIndex_;
  uint64_t epoch_ = 0;
  bool built_ = false;     // the index describes the table as of epoch_
  bool scanOnly_ = false;  // a state the index cannot describe
};

class TLightHashtable : public TAbstractHashtable {
 public:
  std::string HostClassName() const override { return "TLightHashtable"; }
  uint32_t Hash(const TValue& key) const override;
  bool KeyEquals(const TEntry& entry, const TValue& key) const override;

 protected:
  int32_t Locate(const TValue& key, int32_t b) override;
  void Unindex(TEntry& e) override;
  void Index(int32_t b, TEntry& e) override;
  void DropIndex() override { index_.clear(); }

 private:
  // Tag and payload of a key -> serial of its entry. Keys equal only themselves, so a
  // table holds each at most once.
  std::unordered_map<uint64_t, uint64_t> index_;
};

}  // namespace belno::natives
