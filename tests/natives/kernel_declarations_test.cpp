// The kernel class library declares the native methods these natives are bound to: the
// names must match its declarations, in the order it declares them.
#include "support/kernel_declarations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "natives/hashtable_natives.h"
#include "natives/math_natives.h"
#include "natives/reflection_natives.h"
#include "natives/string_natives.h"

namespace belno::natives {
namespace {

using testing::DeclaredNatives;
using testing::Names;

// True when `part` occurs in `whole` as a run of consecutive entries.
bool ContainsRun(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
  return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

TEST(KernelDeclarations, MatchTheBoundNatives) {
  EXPECT_EQ(DeclaredNatives("lang/String.belno"), Names(StringNatives()));
  EXPECT_EQ(DeclaredNatives("lang/AbstractHashTable.belno"), Names(AbstractHashTableNatives()));
  EXPECT_EQ(DeclaredNatives("lang/HashTable.belno"), Names(HashTableNatives()));
  EXPECT_EQ(DeclaredNatives("lang/LightHashTable.belno"), Names(LightHashTableNatives()));
  const std::vector<std::string> object = DeclaredNatives("lang/Object.belno");
  EXPECT_TRUE(ContainsRun(object, Names(MathNatives())));
  EXPECT_TRUE(ContainsRun(object, Names(ReflectionNatives())));
}

}  // namespace
}  // namespace belno::natives
