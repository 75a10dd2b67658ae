// The kernel class library declares the native methods these natives are bound to: the
// names must match its declarations, in the order it declares them.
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

// The names of the "native NAME;" declarations of a kernel class source, in order.
std::vector<std::string> DeclaredNatives(const std::string& relPath) {
  std::ifstream in(std::string(BELNO_SOURCE_DIR) + "/kernel/" + relPath);
  EXPECT_TRUE(in) << relPath;
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::vector<std::string> names;
  const std::regex declaration(R"(^native\s+(\w+)\s*;)", std::regex::multiline);
  for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

std::vector<std::string> Names(std::span<const TNativeBinding> table) {
  std::vector<std::string> names;
  for (const auto& b : table) names.push_back(b.name);
  return names;
}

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
