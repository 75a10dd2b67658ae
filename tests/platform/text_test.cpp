#include "platform/text.h"

#include <gtest/gtest.h>

namespace belno::platform {

TEST(Text, JapaneseRoundTrip) {
  // "文法エラー" in Shift-JIS.
  const std::string sjis = "\x95\xB6\x96\x40\x83\x47\x83\x89\x81\x5B";
  EXPECT_EQ(Utf8ToSjis("文法エラー"), sjis);
  EXPECT_EQ(SjisToUtf8(sjis), "文法エラー");
  EXPECT_EQ(SJ("文法エラー"), sjis);
}

TEST(Text, HalfWidthKatakanaAndAscii) {
  EXPECT_EQ(SjisToUtf8("\xB1"), "ｱ");
  EXPECT_EQ(SjisToUtf8("abc"), "abc");
  EXPECT_EQ(Utf8ToSjis(""), "");
}

TEST(Text, UndecodableBytesArePreserved) {
  // A lone lead byte at the end and a byte that is no character are kept as they are.
  EXPECT_EQ(SjisToUtf8("a\x81"), "a\x81");
  std::string mixed = "x\xFFy";
  EXPECT_EQ(SjisToUtf8(mixed), "x\xFFy");
  // Invalid UTF-8 stays as bytes; a character Shift-JIS lacks becomes '?'.
  EXPECT_EQ(Utf8ToSjis("a\xC3("), "a\xC3(");
  EXPECT_EQ(Utf8ToSjis("a😀b"), "a?b");
}

}  // namespace belno::platform
