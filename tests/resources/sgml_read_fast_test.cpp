// ReadElementFast, the character scanner that reads resource files.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/sgml.h"
#include "sgml_test_util.h"

namespace belno {
namespace {

using testing::Dump;

// One table row: the input text, the expected Dump of what ReadElementFast returns when started at
// 0, and where the cursor stands afterwards. This reader drops text between elements, so no
// expected tree has a "(...)" part.
struct FastCase {
  const char* name;
  std::string text;
  std::string tree;  // Dump of the element read, or "none"
  size_t pos;        // where the cursor stands afterwards
};

// gtest calls PrintTo to show a parameter in failure messages. Printing only the name means a
// failing row is shown by its name rather than by raw text, which may hold control or high bytes.
void PrintTo(const FastCase& c, std::ostream* os) {
  *os << c.name;
}

class SgmlReadFastCases : public ::testing::TestWithParam<FastCase> {};

TEST_P(SgmlReadFastCases, ReadsTheElementAndPlacesTheCursor) {
  const FastCase& c = GetParam();
  size_t pos = 0;
  // pos is passed by reference and moved past whatever was read.
  auto e = ReadElementFast(c.text, pos);
  EXPECT_EQ(Dump(e), c.tree);
  EXPECT_EQ(pos, c.pos);

  // The zero-terminated form reads the same (the texts hold no zero byte before their end).
  std::string copy = c.text;
  // The pointer overload moves the pointer itself forward, so its final offset is compared with
  // the size_t cursor.
  const char* cursor = copy.c_str();
  auto again = ReadElementFast(cursor);
  EXPECT_EQ(Dump(again), Dump(e));
  // The pointer form stops at the first zero byte, hence the min. For every row here, strlen
  // equals the text size and pos never exceeds it. They would part only for a text like
  // kZeroInValue.
  EXPECT_EQ(static_cast<size_t>(cursor - copy.c_str()), std::min(pos, std::strlen(copy.c_str())));
}

// The explicit length 11 keeps the zero byte at index 7 and the two characters after it, which the
// plain C-string constructor would cut off.
const std::string kZeroInValue("<a x=\"1\0\"/>", 11);

// Each generated test is named after the row's name field, so names must stay unique. Trace of
// PercentSwallowsAQuote: after x=", the "%" takes the quote and "/" as its two hex digits, gets no
// hex value and yields a zero byte. The ">" is then plain value text and the next quote closes it,
// giving "\0>". Reading continues through y="2"/> to offset 19, the text's length.
INSTANTIATE_TEST_SUITE_P(
    Table, SgmlReadFastCases,
    ::testing::Values(
        FastCase{"SelfClosing", "<a/>", "a[]", 4},
        FastCase{"EmptyBodyGetsAnEmptyList", "<a></a>", "a[]{}", 7},
        FastCase{"NestedBodies", "<a><b><c/></b></a>", "a[]{b[]{c[]}}", 18},
        FastCase{"TextBetweenElementsIsDropped", "<a>one<b/>two</a>", "a[]{b[]}", 17},
        FastCase{"ClosingNameIsNotChecked", "<a></b>x", "a[]{}", 7},
        FastCase{"BlanksAroundNamesAndEquals", "<\x01 tag\t x = \"1\"\r\n y=\"2\" >",
                 "tag[x=1|y=2]{}", 25},
        FastCase{"AttributeWithoutName", "<a =\"v\"/>", "a[=v]", 9},
        FastCase{"AttributeWithoutEqualsTakesTheNextQuote", "<a b c=\"1\"/>", "a[b=1]", 12},
        FastCase{"DuplicateAttributesAreKept", "<a x=\"1\" x=\"2\"/>", "a[x=1|x=2]", 16},
        FastCase{"PercentDecodesEitherCase", "<a x=\"%3c%3C%41%7e\"/>", "a[x=<<A~]", 21},
        FastCase{"PercentWithoutHexGivesZero", "<a x=\"[%zz][%4g]\"/>",
                 std::string("a[x=[\0][\0]]", 11), 19},
        FastCase{"PercentSwallowsAQuote", "<a x=\"%\"/>\" y=\"2\"/>",
                 std::string("a[x=\0>|y=2]", 11), 19},
        FastCase{"LineBreaksAndHighBytesInValues", "<a x=\"l1\r\nl2\x82\xa0\xff\"/>",
                 "a[x=l1\r\nl2\x82\xa0\xff]", 18},
        FastCase{"SlashStepsOverTwoCharacters", "<a/ b=\"1\">", "a[]", 4},
        FastCase{"LowerCaseClassHasNoBody", "<class name=\"c\"><x/></class>", "class[name=c]", 16},
        FastCase{"UpperCaseClassHasABody", "<Class><x/></Class>", "Class[]{x[]}", 19},
        FastCase{"BodilessElementInsideAList",
                 "<resourcelist name=\"l\"><class name=\"c\"></class><x/></resourcelist>",
                 "resourcelist[name=l]{class[name=c]}", 47},
        FastCase{"NoTagLeavesTheCursorAtTheEnd", "just text", "none", 9},
        FastCase{"EmptyText", "", "none", 0},
        FastCase{"ClosingTagIsLeftForTheCaller", "  </a><b/>", "none", 2},
        FastCase{"LeadingTextIsSkipped", "xx<b/>", "b[]", 6},
        FastCase{"EndsRightAfterTheOpeningBracket", "xx<", "[]", 3},
        FastCase{"EndsInTheName", "<resou", "resou[]", 6},
        FastCase{"EndsInAValue", "<a x=\"1\" y=\"2", "a[x=1]", 13},
        FastCase{"EndsInAPercentEscape", "<a x=\"1\" y=\"%2", "a[x=1]", 14},
        FastCase{"EndsBeforeTheValue", "<a x=", "a[]", 5},
        FastCase{"EndsAfterTheSlash", "<a x=\"1\"/", "a[x=1]", 9},
        FastCase{"EndsInsideABody", "<a><b x=\"1\"><c", "a[]{b[x=1]{c[]}}", 14},
        FastCase{"EndsInTheClosingTag", "<a><b/></a", "a[]{b[]}", 10}),
    [](const auto& info) { return std::string(info.param.name); });

// The string is 11 bytes long, but the scanner treats the zero at index 7 as the end of the text.
TEST(SgmlReadFast, ZeroByteEndsTheText) {
  size_t pos = 0;
  auto e = ReadElementFast(kZeroInValue, pos);
  EXPECT_EQ(Dump(e), "a[]");  // the value was cut off, so the attribute is dropped
  // 7 is the index of the zero byte. The cursor stops on it, not past it, so the later call below
  // finds nothing and leaves it there.
  EXPECT_EQ(pos, 7u);
  // Nothing after the zero byte is read, however often the caller asks.
  EXPECT_EQ(ReadElementFast(kZeroInValue, pos), nullptr);
  EXPECT_EQ(pos, 7u);
}

// Each call reads one top-level element and leaves the cursor just after it. The loop ends at the
// first null, which comes once only line breaks remain. As in NoTagLeavesTheCursorAtTheEnd, that
// final call moves the cursor to the end.
TEST(SgmlReadFast, ReadsSiblingsOneAfterAnother) {
  const std::string text = "<a/>\r\n<b x=\"1\">\r\n <c/>\r\n</b>\r\n";
  size_t pos = 0;
  std::vector<std::string> read;
  while (auto e = ReadElementFast(text, pos)) read.push_back(Dump(e));
  EXPECT_EQ(read, (std::vector<std::string>{"a[]", "b[x=1]{c[]}"}));
  EXPECT_EQ(pos, text.size());
}

TEST(SgmlReadFast, CursorBeyondTheTextReadsNothing) {
  // A cursor past the end is pulled back to the text size, here 50 becomes 4, rather than left
  // where it was.
  size_t pos = 50;
  EXPECT_EQ(ReadElementFast(std::string("<a/>"), pos), nullptr);
  EXPECT_EQ(pos, 4u);
  const char* none = nullptr;
  EXPECT_EQ(ReadElementFast(none), nullptr);
}

// Every byte value except zero survives the percent escape and raw use alike.
TEST(SgmlReadFast, AnyByteValueInAValue) {
  // Starts at 1 because a zero byte ends the text (see ZeroByteEndsTheText).
  for (int b = 1; b < 256; ++b) {
    char hex[4];
    // "%02X" gives upper-case hex, which decodes just as lower case does (see
    // PercentDecodesEitherCase).
    std::snprintf(hex, sizeof hex, "%02X", b);
    std::string raw(1, static_cast<char>(b));
    const std::string escaped = std::string("<a v=\"%") + hex + "\" w=\"" +
                                (b == '"' || b == '%' ? std::string("-") : raw) + "\"/>";
    size_t pos = 0;
    auto e = ReadElementFast(escaped, pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetAttr("v"), raw) << b;
    if (b != '"' && b != '%') {
      EXPECT_EQ(e->GetAttr("w"), raw) << b;
    }
  }
}

// The cpattern line has no "/>", but cpattern has no body, so the reader does not descend into it.
// Its sibling closing tag then ends "sub". %22Hi%22 decodes to "Hi" with its quotes.
const char kSmallResourceFile[] =
    "<resourcelist name=\"kernel\">\r\n"
    " <class name=\"Object\" src=\"classes\\lang\\Object.belno\"/>\r\n"
    " <globalvalue name=\"$title\" value=\"%22Hi%22\"/>\r\n"
    " <resourcelist name=\"sub\">\r\n"
    "  <cpattern name=\"$pat\" src=\"images\\chr.png\">\r\n"
    " </resourcelist>\r\n"
    " <generator className=\"Chara\" name=\"g\" inst_x=\"10\"/>\r\n"
    "</resourcelist>\r\n";

TEST(SgmlReadFast, EveryTruncationGivesWhatWasReadSoFar) {
  const std::string full = kSmallResourceFile;
  size_t pos = 0;
  auto whole = ReadElementFast(full, pos);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(Dump(whole),
            "resourcelist[name=kernel]{class[name=Object|src=classes\\lang\\Object.belno],"
            "globalvalue[name=$title|value=\"Hi\"],"
            "resourcelist[name=sub]{cpattern[name=$pat|src=images\\chr.png]},"
            "generator[className=Chara|name=g|inst_x=10]}");

  // Runs every prefix length from 0 up to and including the full text.
  for (size_t len = 0; len <= full.size(); ++len) {
    const std::string prefix = full.substr(0, len);
    size_t p = 0;
    auto part = ReadElementFast(prefix, p);
    ASSERT_LE(p, len);
    if (!part) {
      // Any "<" starts an element even when nothing follows it (see
      // EndsRightAfterTheOpeningBracket). So a null result is only allowed when the prefix holds
      // no "<".
      EXPECT_EQ(prefix.find('<'), std::string::npos) << len;
      continue;
    }
    // withTexts is false because this reader keeps no Texts.
    EXPECT_TRUE(testing::IsTruncationOf(*part, *whole, false))
        << "length " << len << ": " << Dump(part);
  }
}

TEST(SgmlReadFast, HundredThousandLevelsAreRefused) {
  for (bool closed : {false, true}) {
    // Both the unclosed and the closed form must be refused before the tree is built.
    const std::string deep = testing::Nested(100000, closed);
    size_t pos = 0;
    try {
      ReadElementFast(deep, pos);
      FAIL() << "a 100000-level text was read";
    } catch (const EMarkupError& e) {
      EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
    }
    const char* cursor = deep.c_str();
    EXPECT_THROW(ReadElementFast(cursor), EMarkupError);
    // After the throw, the pointer overload must still have left its cursor inside the text.
    EXPECT_LE(static_cast<size_t>(cursor - deep.c_str()), deep.size());
  }
}

TEST(SgmlReadFast, TheDeepestAllowedTreeReads) {
  size_t pos = 0;
  auto e = ReadElementFast(testing::Nested(kMaxMarkupDepth), pos);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Height(), kMaxMarkupDepth);
  pos = 0;
  EXPECT_THROW(ReadElementFast(testing::Nested(kMaxMarkupDepth + 1), pos), EMarkupError);
  // A self-closing element one level too deep counts too.
  pos = 0;
  // The unclosed chain keeps all kMaxMarkupDepth bodies open, so b would sit at level
  // kMaxMarkupDepth + 1.
  std::string text = testing::Nested(kMaxMarkupDepth, false) + "<b/>";
  EXPECT_THROW(ReadElementFast(text, pos), EMarkupError);
}

TEST(SgmlReadFast, RandomBytesNeverBreakTheReader) {
  testing::MarkupFuzzer fuzz(20261212);
  for (int round = 0; round < 20000; ++round) {
    // Odd rounds build texts from markup fragments; even rounds use raw bytes of any value, zero
    // included.
    const std::string text = round % 2 ? fuzz.Next(40) : fuzz.RandomBytes(200);
    size_t pos = 0;
    for (int reads = 0; reads < 1000; ++reads) {
      size_t before = pos;
      auto e = ReadElementFast(text, pos);
      ASSERT_LE(pos, text.size());
      if (!e) break;
      // Requiring forward progress on each non-null read is what keeps the 1000-read loop from
      // spinning on one spot.
      ASSERT_GT(pos, before) << "no progress on a read element";
      ASSERT_LE(e->Height(), kMaxMarkupDepth);
    }
    const char* cursor = text.c_str();
    ReadElementFast(cursor);
    ASSERT_LE(static_cast<size_t>(cursor - text.c_str()), text.size());
  }
}

}  // namespace
}  // namespace belno
