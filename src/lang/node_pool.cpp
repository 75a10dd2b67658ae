#include "lang/node_pool.h"

#include <cstdint>
#include <vector>

namespace belno::lang {

#if defined(__SANITIZE_ADDRESS__)

void* PoolAllocate(std::size_t size) {
  return ::operator new(size);
}
void PoolFree(void* p, std::size_t) noexcept {
  ::operator delete(p);
}

#else

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 512;
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  FreeBlock* free[kLargest / kGrain] = {};
  char* chunkPos = nullptr;
  char* chunkEnd = nullptr;
};

thread_local Pool pool;

}  // namespace

void* PoolAllocate(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kLargest) return ::operator new(size);
  std::size_t bucket = (size - 1) / kGrain;
  if (FreeBlock* b = pool.free[bucket]) {
    pool.free[bucket] = b->next;
    return b;
  }
  std::size_t rounded = (bucket + 1) * kGrain;
  if (static_cast<std::size_t>(pool.chunkEnd - pool.chunkPos) < rounded) {
    // The rest of the old chunk is left unused; chunks live as long as the program.
    pool.chunkPos = static_cast<char*>(::operator new(kChunk));
    pool.chunkEnd = pool.chunkPos + kChunk;
  }
  void* p = pool.chunkPos;
  pool.chunkPos += rounded;
  return p;
}

void PoolFree(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0) size = 1;
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  std::size_t bucket = (size - 1) / kGrain;
  auto* b = static_cast<FreeBlock*>(p);
  b->next = pool.free[bucket];
  pool.free[bucket] = b;
}

#endif

}  // namespace belno::lang
