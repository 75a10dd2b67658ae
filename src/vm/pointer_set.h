// A set of pointers without an allocation per member: open addressing with linear
// probing, a removal moving later members of its run back. For the registries that every
// String body or Array cell enters and leaves (the live host objects, the cells added by
// the Array natives).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace belno {

class PointerSet {
 public:
  bool contains(const void* p) const {
    for (size_t i = SlotOf(p);; i = (i + 1) & mask_) {
      if (slots_[i] == p) return true;
      if (!slots_[i]) return false;
    }
  }
  void insert(const void* p) {
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
    size_t i = SlotOf(p);
    for (; slots_[i]; i = (i + 1) & mask_)
      if (slots_[i] == p) return;
    slots_[i] = p;
    ++size_;
  }
  void erase(const void* p) {
    size_t i = SlotOf(p);
    for (; slots_[i] != p; i = (i + 1) & mask_)
      if (!slots_[i]) return;
    slots_[i] = nullptr;
    --size_;
    // Members after the hole that probing would no longer reach move into it.
    for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
      const size_t home = SlotOf(slots_[j]);
      // Stays when its home lies cyclically in (i, j].
      if (i <= j ? (home > i && home <= j) : (home > i || home <= j)) continue;
      slots_[i] = slots_[j];
      slots_[j] = nullptr;
      i = j;
    }
  }
  size_t size() const { return size_; }
  template <class F>
  void ForEach(F f) const {
    for (const void* p : slots_)
      if (p) f(p);
  }

 private:
  size_t SlotOf(const void* p) const {
    // Host objects are 16-byte aligned; Fibonacci hashing spreads the rest.
    const uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) >> 4;
    return static_cast<size_t>((x * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow() {
    std::vector<const void*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    shift_ = 64 - std::countr_zero(slots_.size());
    size_ = 0;
    for (const void* p : old)
      if (p) insert(p);
  }

  std::vector<const void*> slots_ = std::vector<const void*>(1024, nullptr);
  size_t mask_ = 1023;
  int shift_ = 64 - 10;
  size_t size_ = 0;
};

}  // namespace belno
