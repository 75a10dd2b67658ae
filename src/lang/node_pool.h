// Storage for parse-tree nodes.
//
// Parsing makes and drops many small objects (a class source of a few hundred lines gives
// thousands of nodes, and backtracking throws some away at once); general-purpose malloc
// spent a third of the parse time on them. Blocks up to 512 bytes come from per-size free
// lists instead, carved from chunks of 256 KB. Sanitizer builds use the ordinary heap so
// that misuse of a freed node is still caught.
//
// Each parse takes its blocks from an arena of its own (TNodeArenaScope). While the parse
// runs, freed blocks are reused; when it ends the arena is sealed: its free lists are
// dropped and from then on a chunk goes back to the system as soon as its last block is
// freed. A large source's tree is most of the compiler's memory, so a compiler that frees
// the tree as it goes (a method's subtree once its code is made) hands that memory to
// the code being made instead of stacking the code on top of the whole tree.
#pragma once

#include <cstddef>
#include <new>

namespace belno::lang {

void* PoolAllocate(std::size_t size);
void PoolFree(void* p, std::size_t size) noexcept;

// Blocks allocated while the scope is alive (on this thread) come from a fresh arena,
// sealed when the scope ends. Blocks outside every scope come from a program-wide arena
// that is never sealed. Scopes nest.
class TNodeArenaScope {
 public:
  TNodeArenaScope();
  ~TNodeArenaScope();
  TNodeArenaScope(const TNodeArenaScope&) = delete;
  TNodeArenaScope& operator=(const TNodeArenaScope&) = delete;

 private:
  void* arena_;
  void* previous_;
};

// Blocks allocated while the scope is alive come from the program-wide arena: for nodes
// that outlive the parse that makes them (the grammar's shared empty nodes), which would
// otherwise keep a chunk of a finished parse from going back.
class TLongLivedNodesScope {
 public:
  TLongLivedNodesScope();
  ~TLongLivedNodesScope();
  TLongLivedNodesScope(const TLongLivedNodesScope&) = delete;
  TLongLivedNodesScope& operator=(const TLongLivedNodesScope&) = delete;

 private:
  void* previous_;
};

// Bytes of chunks currently holding parse-tree blocks (0 in sanitizer builds), for tests
// of the release; a few chunks given back are kept aside for the next parse and do not
// count.
std::size_t PoolChunkBytes();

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
