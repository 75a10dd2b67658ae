// Reading the native declarations of the kernel library's sources, for tests that check
// them against the tables start-up binds.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "natives/native_binding.h"

namespace belno::testing {

// The names of the "native NAME;" declarations of a kernel class source, in order.
inline std::vector<std::string> DeclaredNatives(const std::string& relPath) {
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

// The native names of a binding table, in order.
inline std::vector<std::string> Names(std::span<const natives::TNativeBinding> table) {
  std::vector<std::string> names;
  for (const auto& b : table) names.push_back(b.name);
  return names;
}

}  // namespace belno::testing
