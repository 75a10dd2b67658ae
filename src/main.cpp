/*
 * Prepares the heap first, then returns belno::Main's exit code.
 */
#include "host/command_line.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
  belno::platform::PrepareHeap();
  return belno::Main(argc, argv);
}
