#include "lang/bregexp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace belno {
namespace {

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EBRegExpError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(BRegExp, NumberTestAndGroups) {
  TBRegExp re;
  EXPECT_TRUE(re.Match("/^-?[0-9]+$/", "-12"));
  EXPECT_EQ(re.Count(), 1);
  EXPECT_EQ(re.Strings(0), "-12");
  EXPECT_EQ(re.ResultKind(), TBRegExp::TResultKind::Groups);

  EXPECT_TRUE(re.Match("/^const_(.*)/", "const_"));
  EXPECT_EQ(re.Strings(1), "");
  EXPECT_EQ(re.Count(), 1);
  EXPECT_EQ(re.Strings(-5), "const_");  // 0 or less: the whole match

  EXPECT_TRUE(re.Match("/^([^=]+)=(.+)$/", "env:statusBar=0"));
  EXPECT_EQ(re.Count(), 3);
  EXPECT_EQ(re.Strings(1), "env:statusBar");
  EXPECT_EQ(re.Strings(2), "0");
}

TEST(BRegExp, SubstitutionEdgeCases) {
  TBRegExp re;
  std::string text = "a;b";
  EXPECT_FALSE(re.Subst("s/://g", text));
  EXPECT_EQ(text, "a;b");

  text = ", x";
  EXPECT_TRUE(re.Subst("s/\\W/\\\\$&/", text));  // no g: only the first
  EXPECT_EQ(text, "\\, x");

  text = "abc";
  EXPECT_TRUE(re.Subst("s/b/[$0]/", text));  // $0 is the whole match as well
  EXPECT_EQ(text, "a[b]c");
  text = "abc";
  EXPECT_TRUE(re.Subst("s/b/$x${y}$/", text));  // a $ that names no group is a byte
  EXPECT_EQ(text, "a$x${y}$c");
  text = "abc";
  EXPECT_TRUE(re.Subst("s#b#/#", text));  // another delimiter
  EXPECT_EQ(text, "a/c");
  text = "a.b";
  EXPECT_TRUE(re.Subst("s/\\./\\Q.*\\E!/", text));
  EXPECT_EQ(text, "a\\.\\*!b");
}

TEST(BRegExp, SplitPieces) {
  TBRegExp re;
  EXPECT_EQ(re.Split("/\\\\/", "a\\b\\c", 0), 3);
  EXPECT_EQ(re.Count(), 3);
  EXPECT_EQ(re.Strings(0), "a");
  EXPECT_EQ(re.Strings(1), "b");
  EXPECT_EQ(re.Strings(2), "c");
  EXPECT_EQ(re.ResultKind(), TBRegExp::TResultKind::Pieces);
  EXPECT_EQ(ErrorOf([&] { re.Strings(3); }), "index out of range");
  EXPECT_EQ(ErrorOf([&] { re.Strings(-1); }), "index out of range");
}

TEST(BRegExp, ResultsThatAreNotThere) {
  TBRegExp re;
  EXPECT_EQ(ErrorOf([&] { re.Count(); }), "no count now");
  EXPECT_EQ(ErrorOf([&] { re.Strings(0); }), "no strings now");

  std::string text = "a:b";
  re.Match("/(a)/", "a");
  re.Subst("s/://", text);
  EXPECT_EQ(ErrorOf([&] { re.Count(); }), "no count now");
  EXPECT_EQ(ErrorOf([&] { re.Strings(1); }), "no strings now");

  // Groups past an empty one, and groups the pattern does not have.
  ASSERT_TRUE(re.Match("/(a)(x?)(b)/", "ab"));
  EXPECT_EQ(re.Count(), 2);
  EXPECT_EQ(re.Strings(2), "");
  EXPECT_EQ(ErrorOf([&] { re.Strings(3); }), "index out of range");
  ASSERT_TRUE(re.Match("/(a)(b)/", "ab"));
  EXPECT_EQ(re.Strings(2), "b");
  EXPECT_EQ(ErrorOf([&] { re.Strings(3); }), "index out of range");

  // Nothing matched: no groups to read.
  EXPECT_FALSE(re.Match("/z/", "ab"));
  EXPECT_EQ(re.Count(), 0);
  EXPECT_EQ(ErrorOf([&] { re.Strings(1); }), "index out of range");
  EXPECT_EQ(re.MatchEnd(), 2u);
}

TEST(BRegExp, BadPatternsRaiseAndLeaveNothing) {
  struct BadCase {
    const char* expression;
    bool subst;
    const char* message;  // part of the message
  } cases[] = {
      {"abc", false, "must be written as /pattern/"},
      {"", false, "must be written as /pattern/"},
      {"/abc", false, "pattern has no closing /"},
      {"/ab\\/", false, "pattern has no closing /"},
      {"/(ab/", false, "missing closing parenthesis"},
      {"/[a/", false, "missing terminating ]"},
      {"/a/q", false, "unknown flag 'q'"},
      {"/a{2,1}/", false, "out of order"},
      {"/(*UTF)a/", false, "UTF is disabled"},  // every byte is one character
      {"s/a/b/", false, "must be written as /pattern/"},
      {"/a/", true, "must be written as s/pattern/replacement/"},
      {"s/a/b", true, "replacement has no closing /"},
      {"s/a", true, "pattern has no closing /"},
      {"s", true, "must be written as s/pattern/replacement/"},
      {"s/(/x/", true, "missing closing parenthesis"},
  };
  TBRegExp re;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.expression);
    ASSERT_TRUE(re.Match("/(x)/", "x"));  // results of an earlier call
    std::string text = "keep";
    std::string message = ErrorOf([&] {
      if (c.subst)
        re.Subst(c.expression, text);
      else
        re.Match(c.expression, "target");
    });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(re.ResultKind(), TBRegExp::TResultKind::None);
    EXPECT_THROW(re.Count(), EBRegExpError);
    if (!c.subst) {
      EXPECT_THROW(re.Split(c.expression, "target"), EBRegExpError);
    }
  }
}

TEST(BRegExp, RunawayBacktrackingIsBounded) {
  // Each of these would try about 2^40 ways before failing.
  const std::string as = std::string(40, 'a') + "!y";
  TBRegExp re;
  std::string text = as;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { re.Match("/(a+a+)+y/", as); }), "match limit exceeded");
  EXPECT_EQ(ErrorOf([&] { re.Subst("s/^(\\w+\\s?)*$/x/g", text); }), "match limit exceeded");
  EXPECT_EQ(ErrorOf([&] { re.Split("/(a|aa)+$/", as); }), "match limit exceeded");
  EXPECT_EQ(text, as);
  EXPECT_EQ(re.ResultKind(), TBRegExp::TResultKind::None);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The object stays usable.
  EXPECT_TRUE(re.Match("/a+/", as));
  EXPECT_EQ(re.Strings(0), std::string(40, 'a'));
}

TEST(BRegExp, LongTextsStayWithinTheLimits) {
  // Repeated groups over a large text are ordinary work, not runaway matching.
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "ab<x>";
  TBRegExp re;
  EXPECT_TRUE(re.Match("/^(?:[a-z]|<x>)*$/", text));
  std::string copy = text;
  EXPECT_TRUE(re.Subst("s/<x>/-/g", copy));
  EXPECT_EQ(copy.size(), 40000u * 3);
  EXPECT_EQ(re.Split("/<x>/", text, 0), 40000);
}

TEST(BRegExp, ScanningLikeTheMarkupReader) {
  // Each Match starts where the last one ended; the text before the match is content.
  const std::string doc = "hello <a x=\"1\">inner</a>tail";
  TBRegExp& re = SharedRegExp();
  std::vector<std::string> tags, texts;
  size_t pos = 0;
  while (re.Match("/<[^>]*>/", std::string_view(doc).substr(pos))) {
    texts.push_back(doc.substr(pos, re.MatchStart()));
    tags.push_back(re.Strings(0));
    pos += re.MatchEnd();
  }
  texts.push_back(doc.substr(pos));
  EXPECT_EQ(tags, (std::vector<std::string>{"<a x=\"1\">", "</a>"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"hello ", "inner", "tail"}));
}

TEST(BRegExp, ZeroBytesAreOrdinaryBytes) {
  TBRegExp re;
  const std::string target("a\0b", 3);
  ASSERT_TRUE(re.Match("/b/", target));
  EXPECT_EQ(re.MatchStart(), 2u);
  std::string text("a\0b\0", 4);
  EXPECT_TRUE(re.Subst("s/\\x00/0/g", text));
  EXPECT_EQ(text, "a0b0");
  EXPECT_EQ(re.Split("/\\x00/", target), 2);
  EXPECT_EQ(re.Strings(1), "b");
}

TEST(BRegExp, ResultsAreCopies) {
  TBRegExp re;
  std::string target = "key=value";
  ASSERT_TRUE(re.Match("/^(\\w+)=(\\w+)$/", target));
  target.assign(100, 'z');  // the caller's buffer changes
  EXPECT_EQ(re.Strings(2), "value");
}

TEST(BRegExp, CompiledPatternFollowsThePatternText) {
  // Flags and forms are part of the pattern: a kept compiled pattern is never reused
  // for a text that differs, however many patterns come and go.
  TBRegExp re;
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < 12; ++n) {
      std::string digits = std::to_string(n);
      EXPECT_TRUE(re.Match("/^" + digits + "$/", digits));
      EXPECT_FALSE(re.Match("/^" + digits + "$/", digits + "x"));
    }
    EXPECT_FALSE(re.Match("/abc/", "ABC"));
    EXPECT_TRUE(re.Match("/abc/i", "ABC"));
    EXPECT_FALSE(re.Match("/^b/", "a\nb"));
    EXPECT_EQ(re.Split("/^/", "a\nb"), 2);  // split reads a lone ^ as every line start
    EXPECT_FALSE(re.Match("/^b/", "a\nb"));
  }
}

TEST(BRegExp2, EmptyTextsNeverReachThePattern) {
  TBRegExp2 re;
  EXPECT_FALSE(re.Match("/((/", ""));
  EXPECT_FALSE(re.Match("/^$/", ""));
  std::string empty;
  EXPECT_FALSE(re.Subst("s/^/x/", empty));
  EXPECT_FALSE(re.Subst("not a pattern", empty));
  EXPECT_EQ(empty, "");
  EXPECT_THROW(re.Count(), EBRegExpError);  // no stale results from earlier calls
  // Non-empty texts behave as with TBRegExp, also through the base class.
  TBRegExp& base = re;
  EXPECT_TRUE(base.Match("/b/", "abc"));
  EXPECT_EQ(base.MatchStart(), 1u);
  EXPECT_THROW(base.Match("/((/", "x"), EBRegExpError);
  EXPECT_FALSE(base.Match("/((/", ""));
  std::string text = "C:\\a\\";
  EXPECT_TRUE(SharedRegExp2().Subst("s/\\\\$//", text));
  EXPECT_EQ(text, "C:\\a");
}

TEST(BRegExp, ShiftJisTextIsBytes) {
  using platform::Utf8ToSjis;
  TBRegExp re;
  // The global-name test steps over double-byte characters explicitly.
  const char* globalName = "/^\\$([\\_A-Za-z0-9]|([\\x80-\\x9f\\xa0-\\xff].))*$/";
  EXPECT_TRUE(re.Match(globalName, "$" + Utf8ToSjis("表示位置")));
  EXPECT_FALSE(re.Match(globalName, "$" + Utf8ToSjis("表示") + "-"));
  // "ア" is 0x83 0x41: its second byte is an "A" for byte-wise matching.
  EXPECT_TRUE(re.Match("/A/", Utf8ToSjis("ア")));
  std::string text = Utf8ToSjis("りんご、みかん");
  EXPECT_TRUE(re.Subst("s/" + Utf8ToSjis("、") + "/,/g", text));
  EXPECT_EQ(text, Utf8ToSjis("りんご,みかん"));
}

}  // namespace
}  // namespace belno
