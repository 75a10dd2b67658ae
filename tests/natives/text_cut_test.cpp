/*
 * Checks the byte and character cutting helpers directly on fixed cases, then tests the character
 * rule against Perl on random byte strings. CutBytes takes a start and an end as 64-bit values,
 * and INT64_MAX stands for a missing end. In the Perl test, each text's character lengths come
 * back from a regex run through PerlResults. They are turned into byte offsets, and each count,
 * offset and character cut is compared with the byte cut between those offsets.
 */
#include "natives/text_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "natives/perl_peer.h"
#include "platform/text.h"

namespace belno::natives {
namespace {

TEST(TextCut, ByteSubstringClampsAsDescribed) {
  struct Case {
    int64_t from, to;
    const char* cut;
  };
  const int64_t kEnd = INT64_MAX;  // no second argument
  // Worked cases: 5 to 100 is "f", because the end clamps to 6. -5 to -1 keeps its count of 4 from
  // 0, giving "abcd".
  const Case cases[] = {
      {1, 3, "bc"},
      {4, kEnd, "ef"},
      {-2, 3, "abcde"},
      {5, 2, ""},
      {9, 10, ""},
      {0, kEnd, "abcdef"},
      {3, 3, ""},
      {6, 7, ""},
      {5, 100, "f"},  // count kept on a negative start:
      {-5, -1, "abcd"},
      {INT_MIN, INT_MAX, "abcdef"},  // 32-bit positions cannot overflow
      {INT_MAX, INT_MIN, ""},
      {0, INT_MIN, ""},
      {-1, kEnd, "abcdef"},  // a negative start to the end: no overflow
      {INT64_MIN, kEnd, "abcdef"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutBytes("abcdef", c.from, c.to), c.cut) << c.from << ", " << c.to;
  // An empty text gives an empty cut whatever the positions.
  EXPECT_EQ(CutBytes("", 0, 5), "");
}

TEST(TextCut, TwoByteCharactersCountOnceAndHalfWidthKatakanaAlone) {
  const std::string nihon = platform::Utf8ToSjis("日本");
  ASSERT_EQ(nihon.size(), 4u);
  EXPECT_EQ(CharCount(nihon + "a"), 3);
  EXPECT_EQ((nihon + "a").size(), 5u);
  const std::string kana = platform::Utf8ToSjis("ｱｲｳ");  // half-width: one byte each
  ASSERT_EQ(kana, "\xB1\xB2\xB3");
  EXPECT_EQ(CharCount(kana), 3);
  EXPECT_EQ(CutChars(kana, 1, INT64_MAX), "\xB2\xB3");
  const std::string mixed = platform::Utf8ToSjis("aｱ日本語b");
  // Six characters: "a", one kana, three two-byte characters and "b".
  EXPECT_EQ(CharCount(mixed), 6);
  EXPECT_EQ(CutChars(mixed, 2, 4), nihon);
  // The result is the first two characters, "a" and the kana.
  EXPECT_EQ(CutChars(mixed, -3, 2), "a\xB1");
  EXPECT_EQ(CutChars(mixed, 4, 100), platform::Utf8ToSjis("語b"));
  EXPECT_EQ(CutChars(mixed, 4, 2), "");
  // A lead byte at the very end is a character of its own and never reaches past.
  EXPECT_EQ(CharCount("a\x82"), 2);
  // An offset past the last character clamps to the byte length, 2.
  EXPECT_EQ(CharOffset("a\x82", 5), 2u);
  EXPECT_EQ(CutChars("a\x82", 1, 2), "\x82");
  EXPECT_EQ(CharOffset("abc", -7), 0u);
}

// The character rule against Perl's reading of the same bytes with
// /[\x80-\x9f\xe0-\xff].|./s, on random byte strings.
TEST(TextCut, CharacterBoundariesAgreeWithPerl) {
  // The fixed seed makes the random texts the same on every run.
  std::mt19937 gen(20240611);
  const unsigned char interesting[] = {'a',  ' ',  '\n', 0x00, 0x7F, 0x80, 0x81, 0x9F, 0xA0,
                                       0xA1, 0xB1, 0xDF, 0xE0, 0xEF, 0xFC, 0xFF, 0x40};
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string s;
    // From 0 to 11 bytes each, so empty texts are included.
    const int n = static_cast<int>(gen() % 12);
    for (int k = 0; k < n; ++k) s += static_cast<char>(interesting[gen() % sizeof interesting]);
    texts.push_back(s);
  }
  // For each text Perl prints the byte lengths of its characters joined by commas; an empty text
  // gets an empty line.
  const std::vector<std::string> perl = testing::PerlResults(
      "print join(',', map { length } /[\\x80-\\x9f\\xe0-\\xff].|./gs);", texts);
  ASSERT_EQ(perl.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    // Running sums of the lengths: "1,2,1" gives offsets 0, 1, 3 and 4, and a count of 3.
    std::vector<size_t> offsets{0};
    for (size_t pos = 0; pos < perl[i].size();) {
      size_t comma = perl[i].find(',', pos);
      if (comma == std::string::npos) comma = perl[i].size();
      offsets.push_back(offsets.back() + std::stoul(perl[i].substr(pos, comma - pos)));
      pos = comma + 1;
    }
    const auto count = static_cast<int32_t>(offsets.size() - 1);
    SCOPED_TRACE("text " + testing::Hex(t));
    EXPECT_EQ(CharCount(t), count);
    // Positions below 0 or above the count clamp to the first or last offset, as the helpers must.
    auto offset = [&](int32_t n) { return offsets[static_cast<size_t>(std::clamp(n, 0, count))]; };
    // Covers every boundary and one or two positions past each end; each character cut must equal
    // the byte cut between Perl's offsets.
    for (int32_t n = -1; n <= count + 2; ++n) {
      EXPECT_EQ(CharOffset(t, n), offset(n)) << "character " << n;
      for (int32_t m = -1; m <= count + 2; ++m) {
        EXPECT_EQ(CutChars(t, n, m), CutBytes(t, offset(n), offset(m))) << n << ", " << m;
      }
    }
  }
}

}  // namespace
}  // namespace belno::natives
