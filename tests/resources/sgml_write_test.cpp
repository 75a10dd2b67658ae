// WriteElement and the markup escapes, and reading written markup back.
#include <gtest/gtest.h>

#include "resources/sgml.h"
#include "sgml_test_util.h"

namespace belno {
namespace {

using testing::Dump;

// The element is built on the heap because AddElement takes ownership of a unique_ptr.
std::unique_ptr<TSGML> Element(const std::string& tag) {
  return std::make_unique<TSGML>(tag);
}

TEST(SgmlWrite, TwoAttributesAndTwoChildren) {
  TSGML e("list");
  e.SetAttr("name", "top");
  e.SetAttr("src", "");  // an empty value is left out
  e.AddElement(Element("a"));
  e.AddElement(Element("b"));
  // A start tag with children is followed by "\r\n". Each child is written at the parent's indent
  // plus one space, with no line break after it, and the closing tag follows at the parent's own
  // indent, here "".
  EXPECT_EQ(WriteElement(e, ""), "<list name=\"top\">\r\n <a/> <b/></list>");
}

TEST(SgmlWrite, IndentGrowsOneSpacePerLevel) {
  TSGML e("r");
  TSGML* mid = e.AddElement(Element("m"));
  mid->SetAttr("k", "v");
  mid->AddElement(Element("leaf"));
  e.AddElement(Element("tail"));
  // Trace: r is at 2 spaces, m at 3, leaf at 4. The closing tag of m follows leaf at m's indent of
  // 3 spaces, and that of r follows tail at 2.
  EXPECT_EQ(WriteElement(e, "  "),
            "  <r>\r\n"
            "   <m k=\"v\">\r\n"
            "    <leaf/>   </m>   <tail/>  </r>");
}

TEST(SgmlWrite, ElementsWithoutChildrenOrValuesAreShort) {
  TSGML bare("");
  // An empty tag with no children writes "<" + "" + "/>".
  EXPECT_EQ(WriteElement(bare, ""), "</>");

  // An empty children list writes like an absent one.
  size_t pos = 0;
  // The scanner gives an empty but present children list for an empty body, as in
  // EmptyBodyGetsAnEmptyList.
  auto empty = ReadElementFast("<resourcelist name=\"x\"></resourcelist>", pos);
  ASSERT_NE(empty->Children(), nullptr);
  EXPECT_EQ(WriteElement(*empty, " "), " <resourcelist name=\"x\"/>");

  // Lines without a name or without a value are left out.
  pos = 0;
  // The scanner keeps all three lines: one with an empty name and two with empty values.
  auto odd = ReadElementFast("<t =\"anon\" a=\"\" b=\"\"/>", pos);
  ASSERT_EQ(odd->AttrCount(), 3u);
  EXPECT_EQ(WriteElement(*odd, ""), "<t/>");
}

TEST(SgmlWrite, ValuesAreEscapedSoTheyReadBack) {
  TSGML e("resinst");
  e.SetAttr("value", "100% \"best\" <x>");
  e.SetAttr("lines", "one\r\ntwo");
  e.SetAttr("zero", std::string("a\0b", 3));
  const std::string text = WriteElement(e, "");
  // %, " and < > become %25, %22, %3c and %3e, and the zero byte becomes %00. The line break is
  // written as is, since the scanner keeps line breaks in values.
  EXPECT_EQ(text,
            "<resinst value=\"100%25 %22best%22 %3cx%3e\" lines=\"one\r\ntwo\" zero=\"a%00b\"/>");
  size_t pos = 0;
  auto back = ReadElementFast(text, pos);
  EXPECT_EQ(pos, text.size());
  // The scanner decodes each escape once, which undoes the single escaping exactly.
  EXPECT_EQ(back->Attrs(), e.Attrs());
}

TEST(SgmlEscape, Table) {
  struct Case {
    std::string plain, escaped;
  };
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"plain text", "plain text"},
                                         {"%", "%25"},
                                         {"\"<>", "%22%3c%3e"},
                                         {"%3c", "%253c"},
                                         {"a%22b", "a%2522b"}}) {
    // Each row is checked in both directions: the plain text escapes to the right side, and the
    // right side unescapes back.
    EXPECT_EQ(EscapeMarkup(c.plain), c.escaped) << c.plain;
    EXPECT_EQ(UnescapeMarkup(c.escaped), c.plain) << c.escaped;
  }
  // Only the four lower-case sequences are recognised.
  EXPECT_EQ(UnescapeMarkup("%3C%3E%41%2"), "%3C%3E%41%2");
  // The replacements run one after another over the whole text.
  EXPECT_EQ(UnescapeMarkup("%253c"), "%3c");
  // The lone percent signs start no recognised sequence and stay. With the line above, this shows
  // %25 is replaced after %3c, or "%253c" would end as "<".
  EXPECT_EQ(UnescapeMarkup("%%3c%3e%%"), "%<>%%");
}

TEST(SgmlEscape, UnescapeUndoesEscapeForAnyText) {
  testing::MarkupFuzzer fuzz(99);
  // The alphabet holds the characters of the escape sequences, so random strings often contain
  // text such as "%3c" or "%25" that must survive unchanged.
  const std::string alphabet = "%3ce25<>\"x";
  for (int i = 0; i < 5000; ++i) {
    std::string s(fuzz.Pick(16), ' ');
    for (char& c : s) c = alphabet[fuzz.Pick(alphabet.size())];
    // Every fourth round uses random bytes instead, zero included.
    if (i % 4 == 0) s = fuzz.RandomBytes(24);
    ASSERT_EQ(UnescapeMarkup(EscapeMarkup(s)), s) << s;
  }
}

// A resource file as the kernel library and the page files are written.
const char kResourceFile[] =
    "<resourcelist name=\"kernel\">\r\n"
    " <resourcelist name=\"classes\">\r\n"
    "  <classlist name=\"lang\" src=\"classes\\lang\">\r\n"
    "   <class name=\"Object\" src=\"classes\\lang\\Object.belno\"/>\r\n"
    "   <class name=\"String\" src=\"classes\\lang\\String.belno\">\r\n"
    "  </classlist>\r\n"
    " </resourcelist>\r\n"
    " <globalvalue name=\"$screenWidth\" value=\"465\"/>\r\n"
    " <globalvalue name=\"$title\" value=\"%22Belno %25 %3cdemo%3e%22\"/>\r\n"
    " <param name=\"startPage\" value=\"Usr\\title.cmml\"/>\r\n"
    " <generator className=\"Chara\" name=\"hero\" inst_x=\"120\" const_msg=\"%22Hi%22\"/>\r\n"
    " <cpattern name=\"$pat_chr\" src=\"images\\\x83\x4c\x83\x83\x83\x89.png\"/>\r\n"
    " <link src=\"kernel\\modules.belnores\"/>\r\n"
    " <Ranking name=\"rank\" src=\"rank.cmml\">\r\n"
    "  <resinst type=\"string\" name=\"title\" value=\"Best 10\"/>\r\n"
    "  <resinst type=\"string\" name=\"unit\" value=\"pts\"/>\r\n"
    " </Ranking>\r\n"
    " <resourcelist name=\"empty\"></resourcelist>\r\n"
    "</resourcelist>\r\n";

TEST(SgmlWrite, ResourceFileRoundTrip) {
  size_t pos = 0;
  auto tree = ReadElementFast(kResourceFile, pos);
  ASSERT_NE(tree, nullptr);
  // Nine children: the "classes" list, two globalvalues, param, generator, cpattern, link, Ranking
  // and the "empty" list.
  EXPECT_EQ(tree->Children()->size(), 9u);
  // Index 2 is the second globalvalue. GetAttr ignores case, and the value has already been
  // percent-decoded by the scanner.
  EXPECT_EQ((*tree->Children())[2]->GetAttr("VALUE"), "\"Belno % <demo>\"");

  const std::string written = WriteElement(*tree, "");
  // The String class line ends in ">" rather than "/>", but class has no body, so it is read
  // without children and written self-closing. Only elements with children get "\r\n" after their
  // start tag.
  EXPECT_EQ(written,
            "<resourcelist name=\"kernel\">\r\n"
            " <resourcelist name=\"classes\">\r\n"
            "  <classlist name=\"lang\" src=\"classes\\lang\">\r\n"
            "   <class name=\"Object\" src=\"classes\\lang\\Object.belno\"/>"
            "   <class name=\"String\" src=\"classes\\lang\\String.belno\"/>"
            "  </classlist> </resourcelist>"
            " <globalvalue name=\"$screenWidth\" value=\"465\"/>"
            " <globalvalue name=\"$title\" value=\"%22Belno %25 %3cdemo%3e%22\"/>"
            " <param name=\"startPage\" value=\"Usr\\title.cmml\"/>"
            " <generator className=\"Chara\" name=\"hero\" inst_x=\"120\" "
            "const_msg=\"%22Hi%22\"/>"
            " <cpattern name=\"$pat_chr\" src=\"images\\\x83\x4c\x83\x83\x83\x89.png\"/>"
            " <link src=\"kernel\\modules.belnores\"/>"
            " <Ranking name=\"rank\" src=\"rank.cmml\">\r\n"
            "  <resinst type=\"string\" name=\"title\" value=\"Best 10\"/>"
            "  <resinst type=\"string\" name=\"unit\" value=\"pts\"/> </Ranking>"
            " <resourcelist name=\"empty\"/></resourcelist>");

  // Read back, the written text gives the same tree (the empty list comes back without a
  // children list, which is how it was written) and writes the same bytes again.
  pos = 0;
  auto again = ReadElementFast(written, pos);
  EXPECT_EQ(pos, written.size());
  std::string before = Dump(*tree);
  const std::string emptyList = "resourcelist[name=empty]{}";
  // The only expected difference: the empty list read from the file had "{}", while the written
  // "/>" reads back with no list.
  before.replace(before.find(emptyList), emptyList.size(), "resourcelist[name=empty]");
  EXPECT_EQ(Dump(*again), before);
  EXPECT_EQ(WriteElement(*again, ""), written);
}

// Random trees with values of any byte read back through the scanner exactly.
TEST(SgmlWrite, RandomTreesReadBackThroughTheScanner) {
  testing::MarkupFuzzer fuzz(31337);
  const std::vector<std::string> tags = {"resourcelist", "item", "Ranking", "x_1", "class"};
  for (int round = 0; round < 300; ++round) {
    auto root = Element("root");
    std::vector<TSGML*> nodes = {root.get()};
    for (size_t n = fuzz.Pick(30); n > 0; --n) {
      TSGML* parent = nodes[fuzz.Pick(nodes.size())];
      // A bodiless parent would be written with a body the reader never enters, so such trees
      // could not read back equal.
      if (IsBodilessTag(parent->TagName())) continue;
      TSGML* child = parent->AddElement(Element(tags[fuzz.Pick(tags.size())]));
      for (size_t a = fuzz.Pick(4); a > 0; --a) {
        std::string value = fuzz.RandomBytes(12);
        // An empty value would be left out on writing and the attribute lost, so it gets one byte
        // instead.
        if (value.empty()) value.push_back('v');
        // Names a1 to a3 are set counting down, so no name repeats and SetAttr never moves a line.
        child->SetAttr(std::string(1, 'a').append(std::to_string(a)), value);
      }
      nodes.push_back(child);
    }
    const std::string text = WriteElement(*root, "");
    size_t pos = 0;
    auto back = ReadElementFast(text, pos);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pos, text.size());
    ASSERT_EQ(Dump(*back), Dump(*root)) << text;
  }
}

TEST(SgmlWrite, DeepestTreeWritesAndReadsBack) {
  size_t pos = 0;
  // The fast reader builds the deepest tree the limit allows, and both readers must then read its
  // written form back.
  auto deep = ReadElementFast(testing::Nested(kMaxMarkupDepth), pos);
  const std::string text = WriteElement(*deep, "");
  pos = 0;
  auto back = ReadElementFast(text, pos);
  EXPECT_EQ(back->Height(), kMaxMarkupDepth);
  EXPECT_EQ(WriteElement(*back, ""), text);
  pos = 0;
  EXPECT_EQ(ReadElement(text, pos)->Height(), kMaxMarkupDepth);
}

}  // namespace
}  // namespace belno
