// The process heap's memory at start-up.
#pragma once

namespace belno::platform {

// Moves the heap's growth onto a 2 MiB boundary and offers the next 2 MiB to the kernel
// for a huge page. Call once, first thing in main.
void PrepareHeap();

}  // namespace belno::platform
