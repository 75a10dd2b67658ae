/*
 * Tests TRanking, which builds a ranking URL from name=value parameters plus an "ID" check value,
 * and opens it through hooks. The Fixture replaces those hooks with a clock counted in days, lists
 * of opened URLs and refusal messages, and fixed project and kernel hashes. CheckValue is traced
 * by hand on small inputs. The key it receives is Key xored with both hashes. An open is refused
 * for any scheme other than http or https and beyond six opens a minute; a refusal keeps the
 * parameters, while a successful open clears them.
 */
#include "ui/ranking.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace belno::ui {
namespace {

struct Fixture {
  double now = 100.0;  // days
  std::vector<std::string> opened, refused;
  uint32_t projectHash = 0x12345678, kernelHash = 0x0F0F0F0F;
  TRanking ranking{TRankingHooks{
      [this] { return now; }, [this](const std::string& u) { opened.push_back(u); },
      [this](const std::string& m) { refused.push_back(m); }, [this] { return projectHash; },
      [this] { return kernelHash; }}};
};

// The clock counts days, so one second is 1/86400 of a unit.
constexpr double kSecond = 1.0 / 86400;

TEST(Ranking, KeyReadsAsHexadecimal) {
  EXPECT_EQ(TRanking::Key(), 0x5E19C0D7u);
}

TEST(Ranking, CheckValueOfKnownLines) {
  // An empty line list yields 0 whatever the key.
  EXPECT_EQ(TRanking::CheckValue({}, 0xDEADBEEF), 0u);
  // "a=1" with hi = 2, lo = 3: bytes 97, 61, 49.
  //   i=1 (odd, lo):  d = (0 + 97*1*3) = 291, *5 = 1455
  //   i=2 (even, hi): d = 1455 + 61*2*2 = 1699, *5 = 8495
  //   i=3 (odd, lo):  d = 8495 + 49*3*3 = 8936, *5 = 44680
  EXPECT_EQ(TRanking::CheckValue({"a=1"}, 0x00020003), 44680u);
  // "b" alone: 98*1*3 = 294, *5 = 1470; two lines combine by xor.
  EXPECT_EQ(TRanking::CheckValue({"a=1", "b"}, 0x00020003), 44680u ^ 1470u);
  // Sums wrap at 65536: 0xFF * 1 * 0xFFFF = 16711425 -> 65281, *5 = 326405 -> 64261.
  EXPECT_EQ(TRanking::CheckValue({"\xFF"}, 0x0000FFFF), 64261u);
}

TEST(Ranking, UrlCarriesTheParametersAndTheCheckValue) {
  Fixture f;
  // With no parameters the URL still ends in "?ID=0", matching the empty-list check value.
  EXPECT_EQ(f.ranking.BuildUrl("http://r/"), "http://r/?ID=0");
  f.ranking.SetParam("score", "10");
  f.ranking.SetParam("name", "x");
  f.ranking.SetParam("score", "20");  // replaces in place
  f.ranking.SetParam("gone", "y");
  f.ranking.SetParam("gone", "");  // removed
  // CheckValue gets each parameter as "name=value", in insertion order, with the xor of Key and
  // both hashes as its key.
  const uint32_t m = TRanking::Key() ^ f.projectHash ^ f.kernelHash;
  EXPECT_EQ(f.ranking.BuildUrl("http://r/"),
            "http://r/?score=20&name=x&ID=" +
                std::to_string(TRanking::CheckValue({"score=20", "name=x"}, m)));
}

TEST(Ranking, RefusesOtherSchemesAndKeepsTheParameters) {
  Fixture f;
  f.ranking.SetParam("s", "1");
  for (const char* url : {"ftp://r/", "HTTP://r/", "", "file:///etc/passwd"}) {
    EXPECT_FALSE(f.ranking.OpenBrowser(url)) << url;
  }
  EXPECT_EQ(f.refused.size(), 4u);
  EXPECT_EQ(f.refused[0], SJ("URLはhttp://で始めてください"));
  EXPECT_EQ(f.ranking.Params().size(), 1u);
  EXPECT_TRUE(f.opened.empty());
  // https is accepted, and the successful open empties the parameter list.
  EXPECT_TRUE(f.ranking.OpenBrowser("https://r/"));
  EXPECT_TRUE(f.ranking.Params().empty());
  ASSERT_EQ(f.opened.size(), 1u);
}

TEST(Ranking, SixOpensAMinute) {
  Fixture f;
  for (int i = 0; i < 6; ++i) {
    f.now += kSecond;
    EXPECT_TRUE(f.ranking.OpenBrowser("http://r/")) << i;
  }
  f.ranking.SetParam("kept", "1");
  f.now += 30 * kSecond;
  // The seventh open, 30 seconds after the sixth, is refused, and the parameter set just before it
  // survives.
  EXPECT_FALSE(f.ranking.OpenBrowser("http://r/"));
  ASSERT_EQ(f.refused.size(), 1u);
  EXPECT_EQ(f.refused[0], SJ("ブラウザは1分間に6回しか開けません"));
  EXPECT_EQ(f.ranking.Params().size(), 1u);
  // More than a minute after the sixth: a full allowance again.
  f.now += 31 * kSecond;
  // Sixty-one seconds after the sixth open, six opens at one instant all succeed and a seventh
  // fails, giving 12 opened in total.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(f.ranking.OpenBrowser("http://r/")) << i;
  EXPECT_FALSE(f.ranking.OpenBrowser("http://r/"));
  EXPECT_EQ(f.opened.size(), 12u);
}

}  // namespace
}  // namespace belno::ui
