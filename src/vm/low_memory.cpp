#include "vm/low_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BELNO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BELNO_ASAN 1
#endif

#ifdef BELNO_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace belno {
namespace {

constexpr size_t kGranule = 16;
constexpr size_t kSmallLimit = 4096;            // blocks up to this size come from chunks
constexpr int kChunkShift = 22;
constexpr size_t kChunkSize = size_t(1) << kChunkShift;  // 4 MiB chunks, aligned to their size
constexpr size_t kClasses = kSmallLimit / kGranule;
constexpr size_t kChunkSlots = (uint64_t(1) << 32) >> kChunkShift;  // every chunk below 4 GiB

struct FreeBlock {
  FreeBlock* next;
};

struct Arena {
  std::array<FreeBlock*, kClasses + 1> freeLists{};
  char* chunkCursor = nullptr;
  char* chunkEnd = nullptr;
  std::vector<std::pair<uintptr_t, uintptr_t>> regions;  // [start, end) of every mapping
  size_t inUse = 0;
  size_t blocks = 0;  // blocks handed out and not freed
  size_t mapped = 0;  // bytes of all mappings
  // Small blocks: which 4 MiB slots hold a chunk, and how many blocks of each are handed
  // out. Chunks other than the one being carved whose count is zero are "empty": their
  // blocks all wait on the free lists of their size classes.
  std::array<bool, kChunkSlots> isChunk{};
  std::array<uint32_t, kChunkSlots> chunkLive{};
  size_t emptyChunks = 0;
};

size_t ChunkSlot(const void* p) {
  return reinterpret_cast<uintptr_t>(p) >> kChunkShift;
}

// What scripts can hold at once (instances, lists, value slots): a script that allocates
// without end gets a run-time error long before the machine's memory runs out.
constexpr size_t kMaxMappedBytes = kScriptMemoryLimitMiB << 20;

class EScriptMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override {
    return "script memory exhausted: more than " BELNO_STR(BELNO_SCRIPT_MEMORY_MIB) " MB in use";
  }
};

Arena& TheArena() {
  static Arena* arena = new Arena;  // never destroyed: objects may be freed during exit
  return *arena;
}

void UnmapLow(void* p, size_t size);
void ReleaseEmptyChunks();

// Maps `size` bytes whose addresses fit in 32 bits, starting at a multiple of `align` (a
// power of two, at least the page size).
void* MapLow(size_t size, size_t align = 4096) {
  Arena& a = TheArena();
  // Freed small blocks of one size cannot serve another: before the limit refuses, the
  // chunks whose blocks are all free go back, so what counts is what scripts hold.
  if (a.mapped + size > kMaxMappedBytes && a.emptyChunks > 0) ReleaseEmptyChunks();
  if (a.mapped + size > kMaxMappedBytes) throw EScriptMemory();
  const size_t extra = align > 4096 ? align : 0;
  void* raw = mmap(nullptr, size + extra, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  uintptr_t rawStart = reinterpret_cast<uintptr_t>(raw);
  uintptr_t start = (rawStart + align - 1) & ~(uintptr_t(align) - 1);
  if (start > rawStart) munmap(raw, start - rawStart);
  if (rawStart + size + extra > start + size)
    munmap(reinterpret_cast<void*>(start + size), rawStart + size + extra - (start + size));
  void* p = reinterpret_cast<void*>(start);
  if (start + size > (uintptr_t(1) << 32)) {
    munmap(p, size);
    throw std::bad_alloc();
  }
  a.regions.insert(
      std::upper_bound(a.regions.begin(), a.regions.end(), std::make_pair(start, start)),
      {start, start + size});
  a.mapped += size;
#ifdef BELNO_ASAN
  // Objects in the arena hold pointers to ordinary heap memory: let the leak checker see them.
  __lsan_register_root_region(p, size);
  POISON(p, size);
#endif
  return p;
}

void UnmapLow(void* p, size_t size) {
  Arena& a = TheArena();
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
  auto it =
      std::lower_bound(a.regions.begin(), a.regions.end(), std::make_pair(start, uintptr_t(0)));
  if (it != a.regions.end() && it->first == start) a.regions.erase(it);
  a.mapped -= size;
#ifdef BELNO_ASAN
  UNPOISON(p, size);
  __lsan_unregister_root_region(p, size);
#endif
  munmap(p, size);
}

size_t RoundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

// The chunk being carved never counts as empty: its tail is still to be handed out.
bool IsCarving(const Arena& a, size_t slot) {
  return a.chunkCursor && ChunkSlot(a.chunkCursor - 1) == slot;
}

// Takes the blocks of empty chunks off the free lists and unmaps those chunks.
void ReleaseEmptyChunks() {
  Arena& a = TheArena();
  for (size_t cls = 1; cls <= kClasses; ++cls) {
    const size_t size = cls * kGranule;
    FreeBlock** link = &a.freeLists[cls];
    while (FreeBlock* b = *link) {
      UNPOISON(b, size);
      if (a.chunkLive[ChunkSlot(b)] == 0) {
        *link = b->next;  // b's chunk is unmapped below
      } else {
        link = &b->next;
        POISON(b, size);
      }
    }
  }
  for (size_t slot = 0; slot < kChunkSlots; ++slot) {
    if (!a.isChunk[slot] || a.chunkLive[slot] != 0 || IsCarving(a, slot)) continue;
    a.isChunk[slot] = false;
    UnmapLow(reinterpret_cast<void*>(uintptr_t(slot) << kChunkShift), kChunkSize);
  }
  a.emptyChunks = 0;
}

// Counts a small block handed out from, or given back to, its chunk.
void CountTaken(Arena& a, void* p) {
  const size_t slot = ChunkSlot(p);
  if (a.chunkLive[slot]++ == 0 && !IsCarving(a, slot)) --a.emptyChunks;
}
void CountGiven(Arena& a, void* p) {
  const size_t slot = ChunkSlot(p);
  if (--a.chunkLive[slot] == 0 && !IsCarving(a, slot)) ++a.emptyChunks;
}

// Starts carving a new chunk; the one carved so far counts as empty if all its blocks
// have been given back.
void StartChunk(Arena& a) {
  if (a.chunkCursor) {
    const size_t old = ChunkSlot(a.chunkCursor - 1);
    a.chunkCursor = a.chunkEnd = nullptr;
    if (a.chunkLive[old] == 0) ++a.emptyChunks;
  }
  char* chunk = static_cast<char*>(MapLow(kChunkSize, kChunkSize));
  a.isChunk[ChunkSlot(chunk)] = true;
  a.chunkCursor = chunk;
  a.chunkEnd = chunk + kChunkSize;
}

}  // namespace

void* LowAlloc(size_t size) {
  Arena& a = TheArena();
  if (size == 0) size = 1;
  size_t rounded = RoundUp(size, kGranule);
  void* p;
  if (rounded > kSmallLimit) {
    p = MapLow(RoundUp(rounded, 4096));
    UNPOISON(p, rounded);
  } else {
    size_t cls = rounded / kGranule;
    if (FreeBlock* b = a.freeLists[cls]) {
      UNPOISON(b, rounded);
      a.freeLists[cls] = b->next;
      p = b;
    } else {
      if (a.chunkCursor == nullptr ||
          a.chunkEnd - a.chunkCursor < static_cast<ptrdiff_t>(rounded)) {
        StartChunk(a);
      }
      p = a.chunkCursor;
      a.chunkCursor += rounded;
      UNPOISON(p, rounded);
    }
    CountTaken(a, p);
  }
  a.inUse += rounded;
  ++a.blocks;
  return p;
}

void LowFree(void* p, size_t size) {
  if (!p) return;
  Arena& a = TheArena();
  if (size == 0) size = 1;
  size_t rounded = RoundUp(size, kGranule);
  a.inUse -= rounded;
  --a.blocks;
  if (rounded > kSmallLimit) {
    UnmapLow(p, RoundUp(rounded, 4096));
    return;
  }
  CountGiven(a, p);
  size_t cls = rounded / kGranule;
  FreeBlock* b = static_cast<FreeBlock*>(p);
  b->next = a.freeLists[cls];
  a.freeLists[cls] = b;
  // Poison the whole block, link included, so that a use after free is caught in
  // sanitizer builds: a count decremented in a freed instance would otherwise bend the
  // link unnoticed (LowAlloc unpoisons a block before it reads the link).
  POISON(p, rounded);
}

size_t LowBytesInUse() {
  return TheArena().inUse;
}
size_t LowBlocksInUse() {
  return TheArena().blocks;
}

bool IsLowArenaAddress(uint32_t address) {
  const Arena& a = TheArena();
  uintptr_t x = address;
  auto it = std::upper_bound(a.regions.begin(), a.regions.end(), std::make_pair(x, UINTPTR_MAX));
  if (it == a.regions.begin()) return false;
  --it;
  return x >= it->first && x < it->second;
}

}  // namespace belno
