#include "lang/parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "lang/node_pool.h"
#include "lang/tree_print.h"
#include "lang_support.h"

namespace belno::lang {
namespace {

using testing::LanguageYup;
using testing::ParseSource;

TEST(Parser, AcceptsAndRejectsAsTheGrammarSays) {
  auto yup = LanguageYup();
  struct Case {
    const char* source;
    bool ok;
  } cases[] = {
      // Program layout: superclass, then declarations, then statements.
      {"extends Foo; function f() { return 1; } x = f();", true},
      {"x = 1; function f() {}", false},
      {"extends a.b.C;", true},
      {"extends a; extends b;", false},
      {"function f() {} native g; function h() {} x = 1;", true},
      {"native f;", true},
      {"native f(x);", false},
      {"constructor make(a, b) { var x; var y, z; x = a; super(a); }", true},
      {"destructor d() {}", true},
      {"function f(a,) {}", false},
      {"function f() { x = 1; var a; }", false},
      {"{ var a; }", false},
      // Statements.
      {"for (i = 0; i < 10; i++) x += i;", true},
      {"for (;;) x++;", false},
      {"for (e in list) print(e);", true},
      {"for (a.b in c.d()) { break; }", true},
      {"while (x) { break; }", true},
      {"while (x) ;", false},
      {"if (a) x; else if (b) y; else z;", true},
      {"if (a) if (b) x = 1; else x = 2;", true},
      {"return; return x;", true},
      {"{ { } }", true},
      {"x = 1", false},
      {"}", false},
      // Expressions.
      {"a *= 2;", false},
      {"a %= 2;", false},
      {"a = b = 1;", false},
      {"a.b(c).d = 1;", true},
      {"a += 1; b -= 2;", true},
      {"1 = a;", false},
      {"x = - -x;", false},
      {"x = -(-x);", true},
      {"x = --a;", false},
      {"a++; b--;", true},
      {"++a;", false},
      {"new Foo;", false},
      {"new Foo();", true},
      {"x = new Foo.Bar(1, \"s\", null);", true},
      {"x = new Foo(1).baz;", false},
      {"x = a || b && c == d + 1 * -2 % e is Foo.Bar;", true},
      {"x = y is Foo is Bar;", false},
      {"x = a < b < c;", true},
      {"x = a | b;", false},
      {"x = a & b;", false},
      {"fork;", false},
      {"f(a, );", false},
      {"constructor(1); super.f(2); x.this;", true},
      {"x = \"a\\qb\";", true},
      {"x = 1.5 + .5;", false},
      {"x = 1.5 + 0.5;", true},
      {"While = 1;", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSource(*yup, c.source).ok(), c.ok) << c.source;
}

TEST(Parser, EmptyAndCommentOnlySourcesAreEmptyPrograms) {
  auto yup = LanguageYup();
  for (const char* source : {"", "  \n\t", "// only\n/* comments */"}) {
    auto r = ParseSource(*yup, source);
    ASSERT_TRUE(r.ok()) << source;
    EXPECT_EQ(FormatTree(*r.tree, *r.tokens), "Program\n  Extends\n  {}\n  {}\n");
  }
}

// Depth-first search for the first node with the given label.
const TResultList* Find(const TResultList& list, const std::string& label) {
  if (list.Label() == label) return &list;
  for (int i = 0; i < list.Count(); ++i)
    if (const TResultList* sub = list.List(i))
      if (const TResultList* found = Find(*sub, label)) return found;
  return nullptr;
}

std::string ItemText(const TResultList& list, int i, const TLexList& tokens) {
  if (const TLexElem* t = list.Token(i)) return std::string(tokens.Text(*t));
  std::string label = "<";
  label += list.List(i)->Label();
  return label + ">";
}

std::vector<std::string> Items(const TResultList& list, const TLexList& tokens) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(ItemText(list, i, tokens));
  return out;
}

using V = std::vector<std::string>;

// The text of every token under `list`, in order: the stretch of source the node covers.
std::string CoveredText(const TResultList& list, const TLexList& tokens) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    if (const TLexElem* t = list.Token(i))
      out += tokens.Text(*t);
    else
      out += CoveredText(*list.List(i), tokens);
  }
  return out;
}

TEST(Parser, TreeShape) {
  auto yup = LanguageYup();
  // The items of every repetition of a {} group lie flat in one list.
  auto r = ParseSource(*yup, "f(a, b, c);");
  ASSERT_TRUE(r.ok());
  const TResultList* args = Find(*r.tree, "ArgList");
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(Items(*args, *r.tokens), (V{"<Expr>", "<{}>"}));
  EXPECT_EQ(Items(*args->List(1), *r.tokens), (V{",", "<Expr>", ",", "<Expr>"}));
  EXPECT_EQ(CoveredText(*args, *r.tokens), "a,b,c");

  // An optional group holds nothing or the items of one repetition.
  r = ParseSource(*yup, "return; return x;");
  ASSERT_TRUE(r.ok());
  const TResultList* sentences = r.tree->List(2);
  ASSERT_EQ(sentences->Count(), 2);
  EXPECT_EQ(Items(*sentences->List(0), *r.tokens), (V{"return", "<[]>", ";"}));
  EXPECT_EQ(sentences->List(0)->List(1)->Count(), 0);
  EXPECT_EQ(Items(*sentences->List(1)->List(1), *r.tokens), (V{"<Expr>"}));

  // A choice makes no list of its own: a statement is the chosen rule's list.
  r = ParseSource(*yup, "if (a) if (b) x = 1; else x = 2;");
  ASSERT_TRUE(r.ok());
  const TResultList* outer = r.tree->List(2)->List(0);
  ASSERT_EQ(outer->Label(), "If");
  EXPECT_EQ(outer->List(5)->Count(), 0);  // the else belongs to the inner if
  const TResultList* inner = outer->List(4);
  ASSERT_EQ(inner->Label(), "If");
  EXPECT_EQ(Items(*inner->List(5), *r.tokens), (V{"else", "<ExprS>"}));
}

TEST(Parser, TreeListingOfAStatement) {
  auto yup = LanguageYup();
  auto r = ParseSource(*yup, "x++;");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(FormatTree(*r.tree->List(2), *r.tokens),
            "{}\n"
            "  ExprS\n"
            "    Expr\n"
            "      []\n"
            "      RVal\n"
            "        OrEx\n"
            "          AndEx\n"
            "            IsEx\n"
            "              CompEx\n"
            "                ASEx\n"
            "                  MDEx\n"
            "                    []\n"
            "                    IncEx\n"
            "                      LVal\n"
            "                        LValE\n"
            "                          x\n"
            "                          []\n"
            "                        {}\n"
            "                      []\n"
            "                        ++\n"
            "                  {}\n"
            "                {}\n"
            "              []\n"
            "            {}\n"
            "          {}\n"
            "        {}\n"
            "    ;\n");
}

// The reported position is the start of the last token any attempt consumed.
TEST(Parser, SyntaxErrorPosition) {
  auto yup = LanguageYup();
  struct Case {
    const char* source;
    int32_t position;
  } cases[] = {
      {"x = 1; function f() {}", 5},  {"a *= 2;", 0}, {"while (x) ;", 8}, {"f(1, 2", 5},
      {"x = 1 /* note */ y = 2;", 4},
  };
  for (const Case& c : cases) {
    auto r = ParseSource(*yup, c.source);
    EXPECT_FALSE(r.ok()) << c.source;
    EXPECT_EQ(r.tokens->LastTokenStart, c.position) << c.source;
  }
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Parser, DeepNestingIsASyntaxErrorNotACrash) {
  auto yup = LanguageYup();
  const int n = 10000;
  const std::string sources[] = {
      "y = " + Repeat("(", n) + "x" + Repeat(")", n) + ";",
      Repeat("{", n) + Repeat("}", n),
      Repeat("if (a) ", n) + "x;",
      "y = " + Repeat("f(", n) + Repeat(")", n) + ";",
      "y = " + Repeat("-(", n) + "x" + Repeat(")", n) + ";",
      "y = " + Repeat("new A(", n) + Repeat(")", n) + ";",
  };
  for (const std::string& source : sources) {
    auto r = ParseSource(*yup, source);
    EXPECT_FALSE(r.ok()) << source.substr(0, 12);
    int32_t at = r.tokens->LastTokenStart;
    ASSERT_LT(static_cast<size_t>(at), source.size());
    EXPECT_GT(at, 0);
  }
  // Nesting of a sensible depth still parses.
  EXPECT_TRUE(ParseSource(*yup, "y = " + Repeat("(", 150) + "x" + Repeat(")", 150) + ";").ok());
  EXPECT_TRUE(ParseSource(*yup, Repeat("{", 300) + Repeat("}", 300)).ok());
  EXPECT_TRUE(ParseSource(*yup, Repeat("if (a) ", 300) + "x;").ok());
}

// An expression tries "member chain, assignment operator" before the plain operand;
// nested call arguments must not make that exponential.
TEST(Parser, NestedCallsStayFast) {
  auto yup = LanguageYup();
  const int n = 100;
  std::string calls = Repeat("f(a, ", n) + "b" + Repeat(")", n);
  const std::pair<std::string, bool> cases[] = {
      {"y = " + calls + ";", true},
      {calls + ";", true},
      {"y = " + calls.substr(0, calls.size() - 1) + ";", false},
      {"for (" + calls + " in z) x;", true},
      {"x = " + Repeat("a.b(c.d(", n) + Repeat("))", n) + " + 1;", true},
  };
  for (const auto& [source, ok] : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ParseSource(*yup, source).ok(), ok) << source.substr(0, 20);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << source.substr(0, 20);
  }
}

std::string ReadSample() {
  std::ifstream in(std::string(BELNO_SOURCE_DIR) + "/bench/data/Sample.belno", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Taking up a subtree thrown away by backtracking must give exactly what parsing it
// again gives: the same trees, the same failures, the same error positions. Every prefix
// of a realistic class (mostly broken sources) is parsed both ways.
TEST(Parser, ReusedSubtreesGiveTheSameResult) {
  auto yup = LanguageYup();
  std::string sample = ReadSample();
  ASSERT_GT(sample.size(), 1000u);
  auto whole = yup->Tokenize(sample);
  DropComments(*whole);
  auto tables = CurrentRuleTables();
  int parsed = 0;
  for (int cut = 0; cut <= whole->Count(); cut += 5) {
    std::string source = sample.substr(
        0, cut < whole->Count() ? static_cast<size_t>((*whole)[cut].Start) : sample.size());
    auto a = yup->Tokenize(source);
    auto b = yup->Tokenize(source);
    DropComments(*a);
    DropComments(*b);
    auto ta = ParseWith(*tables, *a, true);
    auto tb = ParseWith(*tables, *b, false);
    ASSERT_EQ(ta != nullptr, tb != nullptr) << cut;
    ASSERT_EQ(a->LastTokenStart, b->LastTokenStart) << cut;
    if (ta) {
      ASSERT_EQ(FormatTree(*ta, *a), FormatTree(*tb, *b)) << cut;
      ++parsed;
    }
  }
  EXPECT_GT(parsed, 3);
}

TEST(Parser, SampleClassParses) {
  auto yup = LanguageYup();
  auto r = ParseSource(*yup, ReadSample());
  ASSERT_TRUE(r.ok()) << r.tokens->LastTokenStart;
  EXPECT_EQ(r.tree->Label(), "Program");
  EXPECT_EQ(r.tree->List(1)->Count(), 23);  // declarations
  EXPECT_EQ(r.tree->List(2)->Count(), 4);   // main code statements
}

// A parse with a taker hands it each declaration and each statement of the main code
// (never a statement inside a method) as soon as it is complete, with its tokens.
TEST(Parser, TheTakerGetsEachTopLevelItemWithItsTokens) {
  auto yup = LanguageYup();
  auto tokens = yup->Tokenize(
      "extends A; function f(a) { if (a) return a; } native g;\nx = 1; if (x) { y = 2; }");
  std::vector<std::string> taken;
  auto tree = TYup::Parse(*tokens, [&](TResultList& item, int first, int end) {
    std::string text = item.Label() + ":";
    for (int i = first; i < end; ++i) text += " " + std::string(tokens->Text(i));
    taken.push_back(text);
  });
  ASSERT_TRUE(tree);
  EXPECT_EQ(taken, (std::vector<std::string>{
                       "FuncDecl: function f ( a ) { if ( a ) return a ; }",
                       "NativeDecl: native g ;",
                       "ExprS: x = 1 ;",
                       "If: if ( x ) { y = 2 ; }",
                   }));
}

// Cutting the items back while parsing and making each whole again from its tokens gives
// what one whole parse gives: the same printed tree, the same failures and error places.
// Every prefix of a realistic class (mostly broken sources) is parsed both ways.
TEST(Parser, CutItemsAreMadeWholeAgainExactly) {
  auto yup = LanguageYup();
  const std::string sample = ReadSample();
  auto whole = yup->Tokenize(sample);
  DropComments(*whole);
  int parsed = 0;
  for (int at = 0; at <= whole->Count(); at += 7) {
    const std::string source = sample.substr(
        0, at < whole->Count() ? static_cast<size_t>((*whole)[at].Start) : sample.size());
    auto a = yup->Tokenize(source);
    auto b = yup->Tokenize(source);
    DropComments(*a);
    DropComments(*b);
    auto full = TYup::Parse(*a);
    TCutItems cut(*b);
    auto cutTree = TYup::Parse(*b, cut.Taker());
    ASSERT_EQ(full != nullptr, cutTree != nullptr) << at;
    ASSERT_EQ(a->LastTokenStart, b->LastTokenStart) << at;
    if (!full) continue;
    std::string written;
    WriteTree(
        *cutTree, *b, [&](const std::string& part) { written += part; }, &cut);
    ASSERT_EQ(written, FormatTree(*full, *a)) << at;
    ++parsed;
  }
  EXPECT_GE(parsed, 3);
}

TEST(Parser, AnItemIsMadeAgainOnlyFromTheTokensThatMadeIt) {
  auto yup = LanguageYup();
  auto tokens = yup->Tokenize("function f() { return 1; } x = 2;");
  const TableNode* funcDecl = nullptr;
  int first = -1, end = -1;
  auto tree = TYup::Parse(*tokens, [&](TResultList& item, int f, int e) {
    if (item.Label() != "FuncDecl") return;
    funcDecl = item.Producer();
    first = f;
    end = e;
  });
  ASSERT_TRUE(tree && funcDecl);
  ASSERT_EQ(first, 0);
  auto again = TYup::ParseItem(*tokens, funcDecl, first, end);
  ASSERT_TRUE(again);
  EXPECT_EQ(FormatTree(*again, *tokens), FormatTree(*tree->List(1)->List(0), *tokens));
  EXPECT_FALSE(TYup::ParseItem(*tokens, funcDecl, first, end - 1));  // stops short
  EXPECT_FALSE(TYup::ParseItem(*tokens, funcDecl, first, end + 1));  // runs on
  EXPECT_FALSE(TYup::ParseItem(*tokens, funcDecl, first + 1, end));  // starts late
  EXPECT_FALSE(TYup::ParseItem(*tokens, funcDecl, first, tokens->Count() + 1));
  EXPECT_FALSE(TYup::ParseItem(*tokens, nullptr, first, end));
}

// A finished parse's nodes come from chunks of its own; when its tree goes, so do they.
TEST(NodePool, AParseGivesItsMemoryBackWithItsTree) {
  auto yup = LanguageYup();
  const std::string sample = ReadSample();
  std::string source = "extends Chara;\n";
  const size_t from = sample.find("constructor"), to = sample.find("respawn($startX");
  ASSERT_LT(from, to);
  for (int i = 0; i < 40; ++i) source += sample.substr(from, to - from);
  auto tokens = yup->Tokenize(source);
  DropComments(*tokens);
  ASSERT_TRUE(TYup::Parse(*tokens));  // the grammar's shared nodes are made once
  const size_t before = PoolChunkBytes();
  auto tree = TYup::Parse(*tokens);
  ASSERT_TRUE(tree);
  if (PoolChunkBytes() == 0) GTEST_SKIP() << "sanitizer builds take nodes from the ordinary heap";
  EXPECT_GT(PoolChunkBytes(), before + 1024 * 1024);
  tree.reset();
  EXPECT_EQ(PoolChunkBytes(), before);
}

}  // namespace
}  // namespace belno::lang
