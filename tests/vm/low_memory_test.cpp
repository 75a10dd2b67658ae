#include "vm/low_memory.h"

#include <gtest/gtest.h>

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

TEST(LowMemory, ContainersCanLiveInTheArena) {
  std::vector<TValue, LowAllocator<TValue>> cells;
  for (int i = 0; i < 10000; ++i) cells.push_back(TValue::Int(i));
  EXPECT_TRUE(IsLowArenaAddress(LowAddress(cells.data())));
  EXPECT_EQ(cells[9999].i, 9999);
}

}  // namespace
}  // namespace belno
