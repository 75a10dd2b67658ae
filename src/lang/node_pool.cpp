#include "lang/node_pool.h"

#include <sys/mman.h>

#include <cstdint>

namespace belno::lang {

#if defined(__SANITIZE_ADDRESS__)

void* PoolAllocate(std::size_t size) {
  return ::operator new(size);
}
void PoolFree(void* p, std::size_t) noexcept {
  ::operator delete(p);
}
TNodeArenaScope::TNodeArenaScope() : arena_(nullptr), previous_(nullptr) {}
TNodeArenaScope::~TNodeArenaScope() = default;
TLongLivedNodesScope::TLongLivedNodesScope() : previous_(nullptr) {}
TLongLivedNodesScope::~TLongLivedNodesScope() = default;
std::size_t PoolChunkBytes() {
  return 0;
}

#else

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 512;
// Chunks are aligned to their size, so a block finds its chunk's header by masking its
// address.
constexpr std::size_t kChunk = 256 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Arena;

struct alignas(kGrain) ChunkHeader {
  Arena* owner;
  ChunkHeader* prev;
  ChunkHeader* next;
  std::size_t live;  // blocks handed out and not yet freed
};

struct Arena {
  FreeBlock* free[kLargest / kGrain] = {};
  char* pos = nullptr;  // the unused rest of the newest chunk
  char* end = nullptr;
  ChunkHeader* chunks = nullptr;  // every chunk of the arena, newest first
  bool sealed = false;
};

thread_local Arena programArena;
thread_local Arena* current = nullptr;  // null: the program-wide arena
thread_local std::size_t chunkBytes = 0;
// A few chunks given back are kept for the next parse: a script that evaluates snippets
// (every split compiles one) mapped and unmapped a chunk each time, a system call and a
// page fault or more a snippet.
constexpr int kSpareChunks = 4;
thread_local void* spareChunks[kSpareChunks];
thread_local int spareCount = 0;

Arena* Current() {
  return current ? current : &programArena;
}

ChunkHeader* ChunkOf(void* p) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunk - 1));
}

// kChunk bytes aligned to kChunk, straight from the system so that releasing them gives
// the memory back at once.
void* MapChunk() {
  if (spareCount > 0) {
    chunkBytes += kChunk;
    return spareChunks[--spareCount];
  }
  const std::size_t length = 2 * kChunk;
  void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kChunk - 1) & ~(kChunk - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = start + length - (aligned + kChunk);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + kChunk), tail);
  chunkBytes += kChunk;
  return reinterpret_cast<void*>(aligned);
}

void NewChunk(Arena* a) {
  auto* chunk = static_cast<ChunkHeader*>(MapChunk());
  *chunk = ChunkHeader{a, nullptr, a->chunks, 0};
  if (a->chunks) a->chunks->prev = chunk;
  a->chunks = chunk;
  a->pos = reinterpret_cast<char*>(chunk + 1);
  a->end = reinterpret_cast<char*>(chunk) + kChunk;
}

// Takes a chunk out of its arena's list and gives it back to the system.
void Unmap(ChunkHeader* chunk) {
  Arena* a = chunk->owner;
  if (chunk->prev) chunk->prev->next = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  if (a->chunks == chunk) a->chunks = chunk->next;
  chunkBytes -= kChunk;
  if (spareCount < kSpareChunks) {
    spareChunks[spareCount++] = chunk;
    return;
  }
  munmap(chunk, kChunk);
}

// A sealed arena has no use once its last chunk is gone.
void DeleteIfEmpty(Arena* a) {
  if (!a->chunks) delete a;
}

void Seal(Arena* a) {
  a->sealed = true;
  for (FreeBlock*& list : a->free) list = nullptr;
  a->pos = a->end = nullptr;
  for (ChunkHeader* chunk = a->chunks; chunk;) {
    ChunkHeader* next = chunk->next;
    if (chunk->live == 0) Unmap(chunk);
    chunk = next;
  }
  DeleteIfEmpty(a);
}

}  // namespace

void* PoolAllocate(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kLargest) return ::operator new(size);
  Arena* a = Current();
  std::size_t bucket = (size - 1) / kGrain;
  if (FreeBlock* b = a->free[bucket]) {
    a->free[bucket] = b->next;
    ++ChunkOf(b)->live;
    return b;
  }
  std::size_t rounded = (bucket + 1) * kGrain;
  // The rest of the old chunk is left unused.
  if (static_cast<std::size_t>(a->end - a->pos) < rounded) NewChunk(a);
  void* p = a->pos;
  a->pos += rounded;
  ++ChunkOf(p)->live;
  return p;
}

void PoolFree(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0) size = 1;
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  ChunkHeader* chunk = ChunkOf(p);
  --chunk->live;
  Arena* a = chunk->owner;
  if (a->sealed) {
    if (chunk->live == 0) {
      Unmap(chunk);
      DeleteIfEmpty(a);
    }
    return;
  }
  std::size_t bucket = (size - 1) / kGrain;
  auto* b = static_cast<FreeBlock*>(p);
  b->next = a->free[bucket];
  a->free[bucket] = b;
}

TNodeArenaScope::TNodeArenaScope() : arena_(new Arena), previous_(current) {
  current = static_cast<Arena*>(arena_);
}

TNodeArenaScope::~TNodeArenaScope() {
  current = static_cast<Arena*>(previous_);
  Seal(static_cast<Arena*>(arena_));
}

TLongLivedNodesScope::TLongLivedNodesScope() : previous_(current) {
  current = nullptr;
}

TLongLivedNodesScope::~TLongLivedNodesScope() {
  current = static_cast<Arena*>(previous_);
}

std::size_t PoolChunkBytes() {
  return chunkBytes;
}

#endif

}  // namespace belno::lang
