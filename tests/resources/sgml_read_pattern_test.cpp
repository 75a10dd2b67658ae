// ReadElement, the pattern-based reader of markup values that scripts handle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/console.h"
#include "platform/msgbox.h"
#include "resources/sgml.h"
#include "sgml_test_util.h"

namespace belno {
namespace {

using testing::Dump;

// Captures message boxes and console lines while a test runs.
class SgmlReadPattern : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetMessageBoxSink([this](const std::string& text) { boxes.push_back(text); });
    ConsoleHooks().lineListener = [this](const std::string& line) { lines.push_back(line); };
  }
  void TearDown() override {
    platform::SetMessageBoxSink(nullptr);
    ConsoleHooks().lineListener = nullptr;
  }

  // Reads from position 0; the tree dump, or "ERR:" and the message.
  std::string Read(const std::string& text, size_t* endPos = nullptr) {
    size_t pos = 0;
    std::string result;
    try {
      result = Dump(ReadElement(text, pos));
    } catch (const EMarkupError& e) {
      result = std::string("ERR:") + e.what();
    }
    if (endPos) *endPos = pos;
    return result;
  }

  std::vector<std::string> boxes;
  std::vector<std::string> lines;
};

TEST_F(SgmlReadPattern, Cases) {
  struct Case {
    std::string text;
    std::string tree;
    size_t pos;
  };
  const std::vector<Case> cases = {
      {"<a/>", "a[]", 4},
      {"junk <a x=\"1\"/> tail", "a[x=1]", 15},
      {"<a></a>", "a[](){}", 7},
      // Text, a self-closing child, more text: two Texts and one child.
      {"<a>one<b/>two</a>", "a[](one|two){b[]}", 17},
      {"<a> x%3cy <b></b></a>", "a[]( x<y |){b[](){}}", 21},
      // Values are decoded twice: an escaped percent sign followed by "22" is a double quote.
      {"<a x=\"%2522\" y=\"%3C%3c\"/>", "a[x=\"|y=%3C<]", 25},
      // SetAttr keeps one line per exact name, the last one read, at the end.
      {"<a x=\"1\" X=\"2\" x=\"3\"/>", "a[X=2|x=3]", 22},
      // A blank before "=" leaves the name out of the match.
      {"<a b =\"1\" c=\"2\"/>", "a[=1|c=2]", 17},
      // Names are word characters right before "=\"", wherever they stand in the tag.
      {"<a=\"v\" -_k9=\"w\"/>", "a[a=v|_k9=w]", 17},
      // No blanks are skipped before the name.
      {"< a x=\"1\"/>", "[x=1]", 11},
      // The tag text ends at the first ">", even inside quotes.
      {"<a x=\"1>\"/></a>", "a[](\"/>){}", 15},
      {"<class name=\"c\">inner</class>", "class[name=c]", 16},
      {"<link>", "link[]", 6},
      {"<a><b/></zzz>rest", "a[](|){b[]}", 13},
      {"no tags here", "ERR:Tag Error", 0},
      {"<unfinished", "ERR:Tag Error", 0},
      {"", "ERR:Tag Error", 0},
  };
  for (const Case& c : cases) {
    size_t pos = 99;
    EXPECT_EQ(Read(c.text, &pos), c.tree) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SgmlReadPattern, ManyAttributesReadInLinearTime) {
  // 200,000 attributes with 1,000 distinct names: the last value of each name stays, in the
  // order of the last occurrences.
  std::string text = "<a";
  for (int i = 0; i < 200000; ++i) {
    text += " n" + std::to_string(i % 1000) + "=\"" + std::to_string(i) + "\"";
  }
  text += "/>";
  size_t pos = 0;
  auto e = ReadElement(text, pos);
  ASSERT_EQ(e->AttrCount(), 1000u);
  EXPECT_EQ(e->Attrs().front(), "n0=199000");
  EXPECT_EQ(e->Attrs().back(), "n999=199999");
}

TEST_F(SgmlReadPattern, UnclosedBodyIsReportedOnceAndKeepsWhatWasRead) {
  size_t pos = 0;
  EXPECT_EQ(Read("<a>t1<b x=\"1\">t2<c/>tail", &pos), "a[](t1){b[x=1](t2){c[]}}");
  EXPECT_EQ(pos, 24u);
  EXPECT_EQ(boxes, (std::vector<std::string>{"invalid Tag : tail"}));

  boxes.clear();
  EXPECT_EQ(Read("<a>", &pos), "a[]{}");
  EXPECT_EQ(boxes, (std::vector<std::string>{"invalid Tag : "}));
}

TEST_F(SgmlReadPattern, LongTextsAreBracketedByConsoleLines) {
  const std::string longText = "<list>" + std::string(100, ' ') + "<item/></list>";
  size_t pos = 0;
  ReadElement(longText, pos);
  EXPECT_EQ(lines, (std::vector<std::string>{"sgml.create", "/sgml.create"}));

  // Only the remaining text counts, and only the outermost read prints.
  lines.clear();
  pos = longText.size() - 101;
  EXPECT_EQ(Dump(ReadElement(longText, pos)), "item[]");
  EXPECT_EQ(lines, (std::vector<std::string>{"sgml.create", "/sgml.create"}));
  lines.clear();
  pos = longText.size() - 100;
  EXPECT_EQ(Dump(ReadElement(longText, pos)), "item[]");
  EXPECT_TRUE(lines.empty());
}

TEST_F(SgmlReadPattern, EveryTruncationGivesAPrefixOfTheTree) {
  const std::string full =
      "<Ranking name=\"rank\">\r\n"
      " <resinst type=\"string\" name=\"title\" value=\"Top %2522ten%2522\"/>\r\n"
      " text%3c <group><item a=\"1\"/><item a=\"2\"></item></group>\r\n"
      "</Ranking>";
  size_t pos = 0;
  auto whole = ReadElement(full, pos);
  ASSERT_EQ(Dump(whole),
            "Ranking[name=rank](\r\n |\r\n text< |\r\n){resinst[type=string|name=title|value=Top "
            "\"ten\"],group[](||){item[a=1],item[a=2](){}}}");
  ASSERT_TRUE(boxes.empty());

  for (size_t len = 0; len < full.size(); ++len) {
    const std::string prefix = full.substr(0, len);
    std::string result = Read(prefix);
    if (result == "ERR:Tag Error") {
      EXPECT_EQ(prefix.find('>'), std::string::npos) << len;
      continue;
    }
    size_t p = 0;
    auto part = ReadElement(prefix, p);
    EXPECT_TRUE(testing::IsTruncationOf(*part, *whole, true)) << len << ": " << Dump(part);
  }
}

TEST_F(SgmlReadPattern, HundredThousandLevelsAreRefused) {
  for (bool closed : {false, true}) {
    size_t pos = 0;
    try {
      ReadElement(testing::Nested(100000, closed), pos);
      FAIL() << "a 100000-level text was read";
    } catch (const EMarkupError& e) {
      EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
    }
  }
  EXPECT_TRUE(boxes.empty());
  // The refused read left no depth behind: the next outermost read prints its lines again.
  lines.clear();
  size_t pos = 0;
  auto e = ReadElement(testing::Nested(kMaxMarkupDepth), pos);
  EXPECT_EQ(e->Height(), kMaxMarkupDepth);
  EXPECT_EQ(lines, (std::vector<std::string>{"sgml.create", "/sgml.create"}));
  pos = 0;
  EXPECT_THROW(ReadElement(testing::Nested(kMaxMarkupDepth + 1), pos), EMarkupError);
}

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Runs the same inputs through the reader written with Perl's regular expressions and compares
// trees, cursors and messages.
TEST_F(SgmlReadPattern, AgreesWithPerlPatterns) {
  testing::MarkupFuzzer fuzz(7);
  std::vector<std::string> inputs = {"<a b=\"%2522\"/>", "<a>x<b/>y</a>", "<a><b>"};
  for (int i = 0; i < 3000; ++i) inputs.push_back(fuzz.Next(14));

  char inPath[] = "/tmp/belno_sgml_peer_XXXXXX";
  int fd = mkstemp(inPath);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream in(inPath, std::ios::binary);
    for (const std::string& s : inputs) in << s.size() << "\n" << s;
  }
  const std::string cmd =
      std::string("perl ") + BELNO_SOURCE_DIR + "/tests/resources/read_element_peer.pl < " + inPath;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0);
  std::remove(inPath);

  std::istringstream perlLines(out);
  size_t agreed = 0;
  for (const std::string& input : inputs) {
    std::string expected;
    ASSERT_TRUE(std::getline(perlLines, expected)) << "perl stopped early";
    boxes.clear();
    size_t pos = 0;
    std::string tree = Read(input, &pos);
    std::string messages;
    for (const std::string& b : boxes) messages += (messages.empty() ? "" : "\n") + b;
    std::string actual = Hex(tree) + " " + std::to_string(pos) + " " + Hex(messages);
    EXPECT_EQ(actual, expected) << "input: " << input << "\nours: " << tree;
    agreed += actual == expected;
  }
  EXPECT_EQ(agreed, inputs.size());
}

TEST_F(SgmlReadPattern, RandomBytesNeverBreakTheReader) {
  testing::MarkupFuzzer fuzz(424242);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = round % 2 ? fuzz.Next(40) : fuzz.RandomBytes(200);
    size_t pos = 0;
    for (int reads = 0; reads < 1000; ++reads) {
      size_t before = pos;
      std::unique_ptr<TSGML> e;
      try {
        e = ReadElement(text, pos);
      } catch (const EMarkupError&) {
        break;
      }
      ASSERT_GT(pos, before);
      ASSERT_LE(pos, text.size());
      ASSERT_LE(e->Height(), kMaxMarkupDepth);
    }
  }
}

}  // namespace
}  // namespace belno
