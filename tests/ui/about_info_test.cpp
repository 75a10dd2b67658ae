/*
 * Checks that DisplayId matches a hand-run of a multiplicative generator without disturbing the
 * script's own random sequence, and that MakeAboutInfo takes labels from a parameter lookup and
 * ids from its two numbers.
 */
#include "ui/about_info.h"

#include <gtest/gtest.h>

#include <map>

#include "natives/script_math.h"

namespace belno::ui {
namespace {

// The generator by hand: state := state * 48828125 mod 2^30, five times.
uint32_t ByHand(uint32_t h) {
  // The state is kept in 64 bits so that a 30-bit value times 48828125 cannot overflow before the
  // mask; for h = 123459876 the seed is 0 and stays 0.
  uint64_t s = (h ^ 123459876u) & 0x3FFFFFFF;
  for (int i = 0; i < 5; ++i) s = (s * 48828125u) & 0x3FFFFFFF;
  return static_cast<uint32_t>(s);
}

TEST(DisplayId, IsTheGeneratorsFifthValueAndLeavesTheScriptsSequence) {
  // The state is read after seeding and compared at the end: computing ids must not advance the
  // script's generator.
  natives::ScriptRandom().Randomize(77);
  const uint32_t before = natives::ScriptRandom().State();
  // The inputs include zero, all bits set and only the top bit, so the bits above 30 are shown to
  // be masked away.
  for (uint32_t h : {0u, 1u, 123459876u, 0xFFFFFFFFu, 0x80000000u, 0x12345678u}) {
    EXPECT_EQ(DisplayId(h), ByHand(h)) << h;
    EXPECT_LT(DisplayId(h), 1u << 30);
  }
  EXPECT_EQ(DisplayId(123459876u), 0u);  // state 0 stays 0
  EXPECT_EQ(natives::ScriptRandom().State(), before);
}

TEST(AboutInfo, ParametersAndNumbers) {
  const std::map<std::string, std::string> params = {{"title", "T"}, {"author", "A"}};
  auto param = [&](const std::string& n) {
    auto it = params.find(n);
    return it == params.end() ? std::string() : it->second;
  };
  const TAboutInfo a = MakeAboutInfo(param, 5, 6);
  // A second build from the same arguments shows the ids are fixed by the inputs alone.
  const TAboutInfo b = MakeAboutInfo(param, 5, 6);
  EXPECT_EQ(a.title, "T");
  EXPECT_EQ(a.author, "A");
  EXPECT_EQ(a.mail, "");  // missing parameters: empty labels
  EXPECT_EQ(a.web, "");
  EXPECT_EQ(a.appId, std::to_string(ByHand(5)));
  EXPECT_EQ(a.kernelId, std::to_string(ByHand(6)));
  EXPECT_EQ(a.appId, b.appId);  // the same numbers each time
  EXPECT_EQ(a.labelTitle, "Belno System ver 1.16");
}

}  // namespace
}  // namespace belno::ui
