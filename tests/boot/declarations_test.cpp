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
#include "support/kernel_declarations.h"

namespace belno {
namespace {

using testing::DeclaredNatives;
using testing::Names;

// Each kernel library file must declare its natives with the same names in the same order as
// start-up registers them for that class, so a change in order alone fails the test.
TEST(KernelDeclarations, FollowTheRegistrationOrder) {
  // The Object order is copied into a vector of strings so that it compares directly with what
  // DeclaredNatives returns; the other classes go through Names.
  const auto order = ObjectNativeOrder();
  EXPECT_EQ(DeclaredNatives("lang/Object.belno"),
            std::vector<std::string>(order.begin(), order.end()));
  EXPECT_EQ(DeclaredNatives("lang/Array.belno"), Names(natives::ArrayNatives()));
  EXPECT_EQ(DeclaredNatives("lang/Process.belno"), Names(natives::ProcessNatives()));
  EXPECT_EQ(DeclaredNatives("lang/System.belno"), Names(natives::SystemNatives()));
  EXPECT_EQ(DeclaredNatives("game/Char.belno"), Names(natives::CharNatives()));
}

}  // namespace
}  // namespace belno
