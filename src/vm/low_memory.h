// Script-visible memory below 4 GiB.
//
// A value's payload and an instruction's operand word are 32 bits wide, and both may
// hold the address of a run-time record: an instance, a class record, a function, a
// host object, or a value slot. Everything that can be named that way is therefore
// allocated from this arena, whose addresses all fit in 32 bits. Derive such classes
// from LowObject (or allocate them with LowAlloc / LowAllocator) and convert with
// LowAddress / FromLowAddress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#define BELNO_SCRIPT_MEMORY_MIB 256
#define BELNO_STR2(x) #x
#define BELNO_STR(x) BELNO_STR2(x)

namespace belno {

// The most the arena maps at once, in MiB.
constexpr size_t kScriptMemoryLimitMiB = BELNO_SCRIPT_MEMORY_MIB;

// Allocates `size` bytes (16-byte aligned) below 4 GiB; throws std::bad_alloc when the
// low address space is exhausted or the script memory limit would be passed.
void* LowAlloc(size_t size);
// Returns a block to the arena; `size` must be the size it was allocated with.
void LowFree(void* p, size_t size);

// Bytes currently handed out by the arena (for statistics and leak checks in tests).
size_t LowBytesInUse();
// Blocks currently handed out by the arena (the collector's statistics line).
size_t LowBlocksInUse();

// The 32-bit address of an arena object (nullptr gives 0).
inline uint32_t LowAddress(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
template <class T>
inline T* FromLowAddress(uint32_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}
// True when `p` lies in memory the arena has handed out (used to validate untrusted words).
bool IsLowArenaAddress(uint32_t address);

// Base for classes whose objects are named by 32-bit words.
struct LowObject {
  static void* operator new(size_t size) { return LowAlloc(size); }
  static void operator delete(void* p, size_t size) { LowFree(p, size); }
};

// std::allocator replacement for containers of value slots that scripts may reference.
template <class T>
struct LowAllocator {
  using value_type = T;
  LowAllocator() = default;
  template <class U>
  LowAllocator(const LowAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(LowAlloc(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { LowFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LowAllocator<U>&) const {
    return true;
  }
};

}  // namespace belno
