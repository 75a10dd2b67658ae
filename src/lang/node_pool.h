// Storage for parse-tree nodes.
//
// Parsing makes and drops many small objects (a class source of a few hundred lines gives
// thousands of nodes, and backtracking throws some away at once); general-purpose malloc
// spent a third of the parse time on them. Blocks up to 512 bytes come from per-size free
// lists instead and are reused, never returned to the system. Sanitizer builds use the
// ordinary heap so that misuse of a freed node is still caught.
#pragma once

#include <cstddef>
#include <new>

namespace belno::lang {

void* PoolAllocate(std::size_t size);
void PoolFree(void* p, std::size_t size) noexcept;

// An allocator for containers inside nodes.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(PoolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { PoolFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

}  // namespace belno::lang
