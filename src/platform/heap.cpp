#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace belno::platform {

// Start-up allocates most of a megabyte in small pieces (class records, code, symbols).
// Each fresh 4 KiB page costs a fault, and in a virtual machine a fault is dear (some
// 10 us); a huge page costs one. The kernel gives huge pages only where asked
// (MADV_HUGEPAGE) and only for a whole aligned 2 MiB block nothing has touched yet, so
// the heap's break is first moved to just below a 2 MiB boundary: the allocation that
// makes malloc grow the heap lands below the boundary, the block above it is still
// untouched when it is marked, and the pieces that come after fill it. Nothing here
// changes what malloc returns; where the kernel says no, the heap is as before.
void PrepareHeap() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  constexpr uintptr_t kLead = 40 * 1024;  // what the first growth may touch
  constexpr size_t kBlock = 32 * 1024;    // below malloc's threshold for own mappings
  void* now = sbrk(0);
  if (now == reinterpret_cast<void*>(-1)) return;
  const auto at = reinterpret_cast<uintptr_t>(now);
  const uintptr_t huge = (at + kLead + kHuge - 1) & ~(kHuge - 1);
  if (sbrk(static_cast<intptr_t>(huge - kLead - at)) == reinterpret_cast<void*>(-1)) return;
  // Every growth of the heap then reaches over the whole block.
  mallopt(M_TOP_PAD, static_cast<int>(kHuge + 2 * kLead));
  void* blocks[8] = {};
  for (void*& b : blocks) {
    const bool grown = reinterpret_cast<uintptr_t>(sbrk(0)) > huge;
    b = std::malloc(kBlock);
    if (!grown && reinterpret_cast<uintptr_t>(sbrk(0)) > huge) break;
  }
  if (reinterpret_cast<uintptr_t>(sbrk(0)) >= huge + kHuge)
    madvise(reinterpret_cast<void*>(huge), kHuge, MADV_HUGEPAGE);  // a hint: may be refused
  for (void* b : blocks) std::free(b);
#endif
}

}  // namespace belno::platform
