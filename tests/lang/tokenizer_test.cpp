#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "lang/lexer.h"
#include "lang_support.h"

namespace belno::lang {
namespace {

using testing::Kinds;
using testing::LanguageYup;
using V = std::vector<std::string>;

TEST(Tokenizer, TokenKindsAndBoundaries) {
  auto yup = LanguageYup();
  struct Case {
    std::string source;
    V tokens;
  } cases[] = {
      {"while", {"while while"}},
      {"whilex", {"SYMBOL whilex"}},
      {"whi", {"SYMBOL whi"}},
      {"iffy news While", {"SYMBOL iffy", "SYMBOL news", "SYMBOL While"}},
      {"a+=1", {"SYMBOL a", "+= +=", "NUM 1"}},
      {"a+ =1", {"SYMBOL a", "+ +", "= =", "NUM 1"}},
      {"x++--y", {"SYMBOL x", "++ ++", "-- --", "SYMBOL y"}},
      {"a||b&&c|d&e",
       {"SYMBOL a", "|| ||", "SYMBOL b", "&& &&", "SYMBOL c", "| |", "SYMBOL d", "& &",
        "SYMBOL e"}},
      {"a<=b<c>=d>e!=f==g=h!i",
       {"SYMBOL a", "<= <=", "SYMBOL b", "< <", "SYMBOL c", ">= >=", "SYMBOL d", "> >", "SYMBOL e",
        "!= !=", "SYMBOL f", "== ==", "SYMBOL g", "= =", "SYMBOL h", "! !", "SYMBOL i"}},
      {"1.5", {"NUM 1.5"}},
      {"1.", {"NUM 1", ". ."}},
      {".5", {". .", "NUM 5"}},
      {"12.34.5", {"NUM 12.34", ". .", "NUM 5"}},
      {"007x", {"NUM 007", "SYMBOL x"}},
      {"$screenWidth _a1 a_1", {"SYMBOL $screenWidth", "SYMBOL _a1", "SYMBOL a_1"}},
      {"a#b", {"SYMBOL a", "SYMBOL b"}},
      {"a\x01"
       "b\x7f"
       "c",
       {"SYMBOL a", "SYMBOL b", "SYMBOL c"}},
      {"f(a,b);{x.y}",
       {"SYMBOL f", "( (", "SYMBOL a", ", ,", "SYMBOL b", ") )", "; ;", "{ {", "SYMBOL x", ". .",
        "SYMBOL y", "} }"}},
      // Shift-JIS: a lead byte takes the next byte along, even a backslash or a quote.
      {"\x95\x5c\x8e\xa6x1", {"SYMBOL \x95\x5c\x8e\xa6x1"}},
      {"\x82\xa0+", {"SYMBOL \x82\xa0", "+ +"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Kinds(*yup, c.source), c.tokens) << c.source;
}

TEST(Tokenizer, EveryKeywordAndOperatorIsItsOwnKind) {
  auto yup = LanguageYup();
  const char* words[] = {
      "while", "break",    "if",          "is",         "in",      "else",   "null", "for",
      "fork",  "function", "constructor", "destructor", "extends", "native", "new",  "return",
      "var",   "++",       "--",          "+=",         "-=",      "*=",     "/=",   "%=",
      "!=",    "==",       ">=",          "<=",         "||",      "&&",     ">",    "<",
      ";",     "=",        "|",           "&",          "+",       "-",      "*",    "/",
      "%",     "!",        "(",           ")",          ".",       ",",      "{",    "}"};
  for (const char* w : words) EXPECT_EQ(Kinds(*yup, w), V{std::string(w) + " " + w});
}

TEST(Tokenizer, Comments) {
  auto yup = LanguageYup();
  struct Case {
    std::string source;
    V tokens;
  } cases[] = {
      // A line comment ends at the first byte below 0x20.
      {"// x\ty", {"COMM // x", "SYMBOL y"}},
      {"a // b\r\nc", {"SYMBOL a", "COMM // b", "SYMBOL c"}},
      {"// to the end", {"COMM // to the end"}},
      {"a/*c*/b", {"SYMBOL a", "COMM /*c*/", "SYMBOL b"}},
      {"/**/x", {"COMM /**/", "SYMBOL x"}},
      {"/* a\n\tb */", {"COMM /* a\n\tb */"}},
      // A star takes the byte after it along unless that byte is "/": only an odd run of
      // stars closes.
      {"/* a **/ b */ c", {"COMM /* a **/ b */", "SYMBOL c"}},
      {"/* a ***/ c", {"COMM /* a ***/", "SYMBOL c"}},
      {"/***/ x */", {"COMM /***/ x */"}},
      // Never closed: the text is tokenised as code from the opening "/".
      {"/* a **/ b", {"/ /", "* *", "SYMBOL a", "* *", "* *", "/ /", "SYMBOL b"}},
      {"/* open", {"/ /", "* *", "SYMBOL open"}},
      {"// a\n/* b */", {"COMM // a", "COMM /* b */"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Kinds(*yup, c.source), c.tokens) << c.source;
}

TEST(Tokenizer, Strings) {
  auto yup = LanguageYup();
  struct Case {
    std::string source;
    V tokens;
  } cases[] = {
      {"\"\"", {"STRING \"\""}},
      {"\"a b!#~\"", {"STRING \"a b!#~\""}},
      {"\"a\\\"b\" c", {"STRING \"a\\\"b\"", "SYMBOL c"}},
      {"\"a\\qb\"", {"STRING \"a\\qb\""}},
      {"\"a\\\\\"", {"STRING \"a\\\\\""}},
      // A raw tab or line break fails the string: the quote is skipped and the contents
      // are ordinary tokens (the closing quote then opens a string that never closes).
      {"\"a\tb\"", {"SYMBOL a", "SYMBOL b"}},
      {"\"a\nb\" + 1", {"SYMBOL a", "SYMBOL b", "+ +", "NUM 1"}},
      // The trail byte of a double-byte character is never an escape or a closing quote.
      {"\"\x95\x5c\"", {"STRING \"\x95\x5c\""}},
      {"\"\x83\x22\" x\"", {"STRING \"\x83\x22\"", "SYMBOL x"}},
      {"\"unterminated", {"SYMBOL unterminated"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Kinds(*yup, c.source), c.tokens) << c.source;
}

TEST(Tokenizer, EmptyAndBlankSources) {
  auto yup = LanguageYup();
  EXPECT_TRUE(Kinds(*yup, "").empty());
  EXPECT_TRUE(Kinds(*yup, " \t\r\n").empty());
  EXPECT_TRUE(Kinds(*yup, std::string("\0\0", 2)).empty());
}

// Tokens lie in order inside the text, never overlap and are never empty.
void ExpectWellFormed(const TLexList& tokens, size_t length) {
  int32_t prevEnd = 0;
  for (int i = 0; i < tokens.Count(); ++i) {
    const TLexElem& e = tokens[i];
    ASSERT_NE(e.Rule(), nullptr);
    ASSERT_GE(e.Start, prevEnd);
    ASSERT_GT(e.End, e.Start);
    ASSERT_LE(static_cast<size_t>(e.End), length);
    prevEnd = e.End;
  }
}

TEST(Tokenizer, SurvivesArbitraryBytes) {
  auto yup = LanguageYup();
  std::mt19937 rng(1234);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  auto tokens = yup->Tokenize(bytes);
  ExpectWellFormed(*tokens, bytes.size());
  EXPECT_GT(tokens->Count(), 1000);

  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  tokens = yup->Tokenize(high + high);
  ExpectWellFormed(*tokens, high.size() * 2);
  // A lead byte at the very end has no trail byte: it is skipped, not read past.
  tokens = yup->Tokenize("a\x81");
  ASSERT_EQ(tokens->Count(), 1);
  EXPECT_EQ(tokens->Text(0), "a");
  tokens = yup->Tokenize(std::string("x\0y", 3));
  EXPECT_EQ(tokens->Count(), 2);
}

TEST(Tokenizer, TenMegabyteSource) {
  auto yup = LanguageYup();
  std::string unit =
      "function step(a, b) {\n  var i;\n  /* move */ for (i = 0; i < 10; i++) x += a * 1.5;\n"
      "  s = \"text \\\" \x95\x5c\"; // done\n  return -b;\n}\n";
  std::string text;
  while (text.size() < (10u << 20)) text += unit;
  auto start = std::chrono::steady_clock::now();
  auto tokens = yup->Tokenize(text);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ExpectWellFormed(*tokens, text.size());
  auto perUnit = yup->Tokenize(unit);
  EXPECT_EQ(tokens->Count(), perUnit->Count() * static_cast<int>(text.size() / unit.size()));
  // A generous bound: sanitizer builds on a busy machine are slow, a quadratic scan takes hours.
  EXPECT_LT(seconds, 120.0);
}

// Each text would make a tokenizer that rescans the rest of the text at every failing
// start quadratic: hundreds of thousands of comment openers or quotes that never close.
TEST(Tokenizer, PathologicalTextsStayLinear) {
  auto yup = LanguageYup();
  auto repeat = [](const std::string& unit, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
  };
  const std::string texts[] = {
      repeat("/* ", 1 << 20),             // block comments that never close
      repeat("\"\\", 1 << 20),            // escaped quotes after an opening quote, no close
      repeat("\"\x81", 1 << 20),          // a lead byte eats every would-be closing quote
      repeat("a", 1 << 20),               // one long symbol
      "/*" + repeat("x", 300000) + "*/",  // a comment longer than the repetition limit
  };
  for (const std::string& text : texts) {
    auto start = std::chrono::steady_clock::now();
    auto tokens = yup->Tokenize(text);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ExpectWellFormed(*tokens, text.size());
    EXPECT_LT(seconds, 20.0) << text.substr(0, 8);
  }
}

TEST(Tokenizer, RepetitionLimitEndsLongCommentsAndSymbols) {
  auto yup = LanguageYup();
  // An unbounded repetition stops after 123456 rounds: a longer comment cannot close,
  // a longer name is split.
  std::string longComment = "/*" + std::string(123457, 'x') + "*/";
  auto tokens = yup->Tokenize(longComment);
  ASSERT_GT(tokens->Count(), 0);
  EXPECT_EQ((*tokens)[0].RuleName(), "/");
  std::string fits = "/*" + std::string(123456, 'x') + "*/";
  tokens = yup->Tokenize(fits);
  ASSERT_EQ(tokens->Count(), 1);
  EXPECT_EQ((*tokens)[0].RuleName(), "COMM");
  tokens = yup->Tokenize(std::string(123458, 'a'));
  ASSERT_EQ(tokens->Count(), 2);
  EXPECT_EQ((*tokens)[0].End, 123457);
}

// The scan memo must never change a result: compare with memo-free tokenising on texts
// built from the bytes that matter to comments and strings, short and long.
TEST(Tokenizer, ScanMemoGivesTheSameTokens) {
  auto yup = LanguageYup();
  yup->Tokenize("");  // build the tables
  auto tables = CurrentRuleTables();
  const std::string alphabet[] = {"/",  "*", " ", "a",  "\"", "\\", "\x81",
                                  "\t", "1", ".", "*/", "/*", "\""};
  std::mt19937 rng(99);
  auto check = [&](const std::string& text) {
    TLexList with(text, tables), without(text, tables);
    TokenizeWith(*tables, text, with, true);
    TokenizeWith(*tables, text, without, false);
    ASSERT_EQ(with.Count(), without.Count()) << text;
    for (int i = 0; i < with.Count(); ++i) {
      ASSERT_EQ(with[i].Rule(), without[i].Rule()) << text;
      ASSERT_EQ(with[i].Start, without[i].Start) << text;
      ASSERT_EQ(with[i].End, without[i].End) << text;
    }
  };
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) text += alphabet[rng() % std::size(alphabet)];
    check(text);
  }
  // Scans that meet an earlier scan stopped by the repetition limit, and go on past it.
  for (int n = 0; n < 6; ++n) {
    std::string text = "/* /* \" /*";
    for (int i = 0; i < 4; ++i) {
      text += std::string(30000 + rng() % 40000, 'x');
      text += alphabet[rng() % std::size(alphabet)];
      text += "/* ";
    }
    text += "*/ \"";
    check(text);
  }
}

}  // namespace
}  // namespace belno::lang
