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
constexpr size_t kChunkSize = size_t(4) << 20;  // 4 MiB chunks
constexpr size_t kClasses = kSmallLimit / kGranule;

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
};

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

// Maps `size` bytes whose addresses fit in 32 bits.
void* MapLow(size_t size) {
  if (TheArena().mapped + size > kMaxMappedBytes) throw EScriptMemory();
  void* p =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (reinterpret_cast<uintptr_t>(p) + size > (uintptr_t(1) << 32)) {
    munmap(p, size);
    throw std::bad_alloc();
  }
  Arena& a = TheArena();
  uintptr_t start = reinterpret_cast<uintptr_t>(p);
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
        a.chunkCursor = static_cast<char*>(MapLow(kChunkSize));
        a.chunkEnd = a.chunkCursor + kChunkSize;
      }
      p = a.chunkCursor;
      a.chunkCursor += rounded;
      UNPOISON(p, rounded);
    }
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
