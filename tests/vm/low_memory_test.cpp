#include "vm/low_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "vm/value.h"

namespace belno {
namespace {

struct Probe : LowObject {
  TValue slot;
  int payload[7];
};

TEST(LowMemory, AddressesFitInThirtyTwoBits) {
  std::vector<void*> blocks;
  for (size_t size : {1, 12, 16, 100, 4096, 5000, 100000}) {
    void* p = LowAlloc(size);
    EXPECT_LT(reinterpret_cast<uintptr_t>(p), uintptr_t(1) << 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_TRUE(IsLowArenaAddress(LowAddress(p)));
    std::memset(p, 0xAB, size);
    LowFree(p, size);
  }
  Probe* probe = new Probe;
  TValue ref = TValue::Ref(&probe->slot);
  EXPECT_EQ(ref.RefTarget(), &probe->slot);
  delete probe;
  EXPECT_FALSE(IsLowArenaAddress(0));
}

TEST(LowMemory, FreedBlocksAreReusedAndCounted) {
  size_t before = LowBytesInUse();
  void* a = LowAlloc(40);
  EXPECT_EQ(LowBytesInUse(), before + 48);
  LowFree(a, 40);
  void* b = LowAlloc(33);  // same size class
  EXPECT_EQ(a, b);
  LowFree(b, 33);
  EXPECT_EQ(LowBytesInUse(), before);
}

// The limit counts what scripts hold: blocks freed in one size class make room for blocks
// of another (they waited on their class's free list, and the chunks they filled stayed
// mapped, so a script that once held 160 MB of one size could not hold 100 MB of another).
TEST(LowMemory, FreedBlocksOfOneSizeMakeRoomForAnother) {
  const size_t before = LowBytesInUse();
  const size_t total = size_t(160) << 20;
  auto fill = [&](size_t size) {
    std::vector<void*> blocks;
    for (size_t n = 0; n < total / size; ++n) blocks.push_back(LowAlloc(size));
    return blocks;
  };
  auto release = [](const std::vector<void*>& blocks, size_t size) {
    for (void* p : blocks) LowFree(p, size);
  };
  for (size_t size : {2048, 4096, 1024}) {
    std::vector<void*> blocks;
    ASSERT_NO_THROW(blocks = fill(size)) << "blocks of " << size << " bytes";
    std::memset(blocks.front(), 1, size);
    std::memset(blocks.back(), 1, size);
    release(blocks, size);
  }
  EXPECT_EQ(LowBytesInUse(), before);
  // What stays on the free lists still serves, and the limit still holds.
  std::vector<void*> held;
  EXPECT_THROW(
      for (;;) held.push_back(LowAlloc(48)), std::bad_alloc);
  release(held, 48);
  EXPECT_EQ(LowBytesInUse(), before);
}

TEST(LowMemory, ContainersCanLiveInTheArena) {
  std::vector<TValue, LowAllocator<TValue>> cells;
  for (int i = 0; i < 10000; ++i) cells.push_back(TValue::Int(i));
  EXPECT_TRUE(IsLowArenaAddress(LowAddress(cells.data())));
  EXPECT_EQ(cells[9999].i, 9999);
}

}  // namespace
}  // namespace belno
