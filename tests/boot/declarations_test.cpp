// The kernel library declares the natives start-up binds, in the order it binds them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "host/native_registry.h"
#include "natives/kernel_array_natives.h"
#include "natives/kernel_process_natives.h"
#include "natives/kernel_system_natives.h"

namespace belno {
namespace {

// The names of the "native NAME;" declarations of a kernel class source, in order.
std::vector<std::string> Declared(const std::string& relPath) {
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

std::vector<std::string> Names(std::span<const natives::TNativeBinding> table) {
  std::vector<std::string> names;
  for (const auto& b : table) names.push_back(b.name);
  return names;
}

TEST(KernelDeclarations, FollowTheRegistrationOrder) {
  const auto order = ObjectNativeOrder();
  EXPECT_EQ(Declared("lang/Object.belno"), std::vector<std::string>(order.begin(), order.end()));
  EXPECT_EQ(Declared("lang/Array.belno"), Names(natives::ArrayNatives()));
  EXPECT_EQ(Declared("lang/Process.belno"), Names(natives::ProcessNatives()));
  EXPECT_EQ(Declared("lang/System.belno"), Names(natives::SystemNatives()));
  EXPECT_EQ(Declared("game/Char.belno"), Names(natives::CharNatives()));
}

}  // namespace
}  // namespace belno
