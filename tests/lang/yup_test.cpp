#include "lang/yup.h"

#include <gtest/gtest.h>

#include <chrono>

#include "lang/tree_print.h"
#include "lang_support.h"
#include "platform/text.h"

namespace belno::lang {
namespace {

using testing::Kinds;
using testing::LanguageYup;
using testing::MessageCapture;
using V = std::vector<std::string>;

// A component with its own small definitions.
std::unique_ptr<TYup> MakeYup(const std::string& lex, const std::string& gram) {
  auto yup = std::make_unique<TYup>();
  yup->SetLexNode(lex);
  yup->SetGramNode(gram);
  yup->SetOnCreateList(DefaultCreateList);
  return yup;
}

const TableNode* Rule(const TRuleTree& tree, const std::string& name) {
  for (const TableNode* r : tree.Rules())
    if (r->Name == name) return r;
  return nullptr;
}

std::string Members(const TFirst& f) {
  std::string out;
  for (int b = 0; b < 256; ++b)
    if (f.Has(static_cast<unsigned char>(b))) out += static_cast<char>(b);
  return out;
}

TEST(Notation, KindsNamesBoundsAndFirstSets) {
  MessageCapture messages;
  auto yup = MakeYup(
      "Lex\n"
      " 'ab\n"
      " $5c\n"
      " -r\n"
      "  'a\n"
      "  $63\n"
      " []opt\n"
      "  'x\n"
      " [}more\n"
      "  'y\n"
      " {}any\n"
      "  'z\n"
      " |alt\n"
      "  'p\n"
      "  'q\n"
      " word\n"
      "  r\n"
      "  opt\n"
      " r\n"
      " *Stop\n"
      "@\n",
      "G\n P\n@\n");
  yup->Tokenize("");
  EXPECT_TRUE(messages.texts.empty());
  const TRuleTree& lex = CurrentRuleTables()->lex;
  ASSERT_EQ(lex.Rules().size(), 10u);
  struct Expect {
    const char* name;
    NodeKind kind;
    int min, max;
    const char* first;
  } expects[] = {
      {"ab", NodeKind::Literal, 1, 1, "a"},
      {"5c", NodeKind::Literal, 1, 1, "\\"},
      {"r", NodeKind::Range, 1, 1, "abc"},
      {"more", NodeKind::Sequence, 1, kUnbounded, "y"},
      {"alt", NodeKind::Choice, 1, 1, "pq"},
      // A rule line naming itself is a sequence matched once; its first set is its
      // first child's.
      {"word", NodeKind::Sequence, 1, 1, "abc"},
  };
  for (const Expect& e : expects) {
    const TableNode* n = Rule(lex, e.name);
    ASSERT_NE(n, nullptr) << e.name;
    EXPECT_EQ(n->Kind, e.kind) << e.name;
    EXPECT_EQ(n->MinCount, e.min) << e.name;
    EXPECT_EQ(n->MaxCount, e.max) << e.name;
    EXPECT_EQ(Members(n->First), e.first) << e.name;
  }
  EXPECT_EQ(Rule(lex, "ab")->Literal, "ab");
  EXPECT_EQ(Rule(lex, "5c")->Literal, "\\");
  EXPECT_EQ(Rule(lex, "r")->Low, 'a');
  EXPECT_EQ(Rule(lex, "r")->High, 'c');
  // Optional groups may match nothing: their first set is every byte.
  EXPECT_EQ(Members(Rule(lex, "opt")->First).size(), 256u);
  EXPECT_EQ(Members(Rule(lex, "any")->First).size(), 256u);
  EXPECT_EQ(Rule(lex, "opt")->MaxCount, 1);
  EXPECT_EQ(Rule(lex, "any")->MinCount, 0);
  // References link to the first rule of their name: the inner "r" and the later rule
  // line "r" both mean the range rule.
  const TableNode* word = Rule(lex, "word");
  EXPECT_EQ(word->Children[0]->Kind, NodeKind::Reference);
  EXPECT_EQ(word->Children[0]->Link, Rule(lex, "r"));
  const TableNode* second = lex.Rules()[8];
  EXPECT_EQ(second->Name, "r");
  EXPECT_EQ(second->Kind, NodeKind::Reference);
  EXPECT_EQ(second->Link, Rule(lex, "r"));
  EXPECT_EQ(CurrentRuleTables()->tokenRules.size(), 9u);  // up to "*Stop"
}

TEST(Notation, ChildrenAreExactlyOneLevelDeeperAndTheRootEndsAtTheAt) {
  MessageCapture messages;
  auto yup = MakeYup(
      "Lex\n"
      " a\n"
      "  b\n"
      "    orphan\n"
      "     below orphan\n"
      "  c\n"
      "\n"
      " d\n"
      "@\n"
      " e \n",
      "G\n P\n@");
  yup->Tokenize("");
  const TRuleTree& lex = CurrentRuleTables()->lex;
  EXPECT_EQ(lex.nodes.size(), 5u);  // Lex a b c d
  ASSERT_EQ(lex.Rules().size(), 2u);
  const TableNode* a = lex.Rules()[0];
  ASSERT_EQ(a->ChildCount(), 2);
  EXPECT_EQ(a->Children[0]->Name, "b");
  EXPECT_EQ(a->Children[0]->ChildCount(), 0);
  EXPECT_EQ(a->Children[1]->Name, "c");
  EXPECT_EQ(lex.Rules()[1]->Name, "d");
  EXPECT_TRUE(messages.texts.empty());  // the line after "@" is never read

  // Any line as shallow as the root ends it too.
  yup->SetLexNode("Lex\n 'x\nMore\n 'y\n");
  EXPECT_EQ(Kinds(*yup, "xy"), V{"x x"});
}

TEST(Notation, DefinitionWarnings) {
  MessageCapture messages;
  auto yup = MakeYup(
      "Lex\n"
      " 'cd \n"
      " -low\n"
      "  a\n"
      "  'b\n"
      " -short\n"
      "  'x\n"
      " $zz\n"
      " ID\n"
      "  -\n"
      "   'a\n"
      "   'z\n"
      "@\n",
      "G\n"
      " P\n"
      "  {}\n"
      "   |\n"
      "    'ID\n"
      "    'NOPE\n"
      "@\n");
  auto tokens = yup->Tokenize("cd x");
  ASSERT_EQ(messages.texts.size(), 5u);
  EXPECT_EQ(messages.texts[0], "Wanring: extra space in  'cd ");
  EXPECT_EQ(messages.texts[1], "Warning: bad byte value in  $zz");
  EXPECT_EQ(messages.texts[2], "Please Put '' or $ at the first letters of each children");
  EXPECT_EQ(messages.texts[3], "Please Put '' or $ at the first letters of each children");
  EXPECT_EQ(messages.texts[4], SJ("バグ発生:") + "NOPE is not linked.");
  // The line with the extra space is still used, space and all; a bad bound is 0.
  const TRuleTree& lex = CurrentRuleTables()->lex;
  EXPECT_EQ(Rule(lex, "cd ")->Literal, "cd ");
  EXPECT_EQ(Rule(lex, "low")->Low, 0);
  EXPECT_EQ(Rule(lex, "low")->High, 'b');
  EXPECT_EQ(Rule(lex, "short")->Low, 'x');
  EXPECT_EQ(Rule(lex, "short")->High, 0);
  EXPECT_EQ(Members(Rule(lex, "short")->First), "");
  // The unlinked token never matches; the rest of the grammar works.
  EXPECT_TRUE(TYup::Parse(*yup->Tokenize("cd")));
}

TEST(TablesBuild, MissingHandlerLeavesTheGrammarIncomplete) {
  MessageCapture messages;
  TYup yup;
  LoadLanguageDefinition(yup);
  EXPECT_FALSE(yup.TablesBuilt());
  try {
    yup.Tokenize("x = 1;");
    FAIL() << "no exception";
  } catch (const EYupError& e) {
    EXPECT_STREQ(e.what(), "No onCreateList Assigned");
  }
  // Not retried: tokenising works with the lexical table, parsing finds no grammar.
  EXPECT_TRUE(yup.TablesBuilt());
  auto tokens = yup.Tokenize("x = 1;");
  EXPECT_EQ(tokens->Count(), 4);
  EXPECT_EQ(TYup::Parse(*tokens), nullptr);
  // Assigning a handler rebuilds on the next tokenisation.
  yup.SetOnCreateList(DefaultCreateList);
  EXPECT_FALSE(yup.TablesBuilt());
  tokens = yup.Tokenize("x = 1;");
  EXPECT_NE(TYup::Parse(*tokens), nullptr);
  EXPECT_TRUE(messages.texts.empty());
}

// Stand-ins for the code generators: one class per rule name.
struct GNode : TResultListOf<GNode> {};
struct GExpr : TResultListOf<GExpr, GNode> {};
struct GForgetful : GNode {};  // does not override NewEmpty

TEST(TablesBuild, OnCreateListChoosesTheClassOfEveryNode) {
  std::vector<std::string> names;
  TYup yup;
  LoadLanguageDefinition(yup);
  yup.SetOnCreateList([&](PResListGetter p) {
    names.push_back(p->Name);
    if (p->Name == "Expr")
      p->List = std::make_unique<GExpr>();
    else
      p->List = std::make_unique<GNode>();
  });
  auto tokens = yup.Tokenize("x = f(1) + 2;");
  // Once per grammar line, in reading order, root included.
  EXPECT_EQ(names.size(), SplitLines(GrammarDefinition()).size() - 1);
  EXPECT_EQ((V{names.begin(), names.begin() + 5}), (V{"Grammar", "Program", "Extends", "", ""}));
  auto tree = TYup::Parse(*tokens);
  ASSERT_TRUE(tree);
  int exprs = 0;
  std::function<void(const TResultList&)> walk = [&](const TResultList& l) {
    EXPECT_NE(dynamic_cast<const GNode*>(&l), nullptr);
    bool isExpr = dynamic_cast<const GExpr*>(&l) != nullptr;
    EXPECT_EQ(isExpr, l.RuleName() == "Expr");
    exprs += isExpr;
    for (int i = 0; i < l.Count(); ++i)
      if (l.List(i)) walk(*l.List(i));
  };
  walk(*tree);
  EXPECT_EQ(exprs, 2);
}

TEST(TablesBuild, HandlerFaultsAreReported) {
  struct Case {
    TCrLst handler;
    std::string message;
  } cases[] = {
      {[](PResListGetter p) {
         if (p->Name != "Program") p->List = std::make_unique<GNode>();
       },
       "OnCreateList gave no object for \"Program\""},
      {[](PResListGetter p) {
         if (p->Name == "Block")
           p->List = std::make_unique<GForgetful>();
         else
           p->List = std::make_unique<GNode>();
       },
       "NewEmpty of the object for \"Block\" makes another class"},
  };
  for (Case& c : cases) {
    TYup yup;
    LoadLanguageDefinition(yup);
    yup.SetOnCreateList(c.handler);
    try {
      yup.Tokenize("");
      ADD_FAILURE() << "no exception";
    } catch (const EYupError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(TablesBuild, LanguageDefinitionBuildsWithoutWarnings) {
  MessageCapture messages;
  auto yup = LanguageYup();
  yup->Tokenize("");
  EXPECT_TRUE(messages.texts.empty());
  auto tables = CurrentRuleTables();
  EXPECT_EQ(tables->tokenRules.size(), 52u);
  EXPECT_EQ(tables->tokenRules.back()->Name, "SYMBOL");
  EXPECT_TRUE(tables->grammarComplete);
  // First sets of the token kinds that are not literals.
  EXPECT_EQ(Members(Rule(tables->lex, "COMM")->First), "/");
  EXPECT_EQ(Members(Rule(tables->lex, "NUM")->First), "0123456789");
  EXPECT_EQ(Members(Rule(tables->lex, "STRING")->First), "\"");
  std::string symbolFirst = Members(Rule(tables->lex, "SYMBOL")->First);
  std::string expected = "$ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  for (int b = 0x80; b <= 0x9F; ++b) expected += static_cast<char>(b);
  for (int b = 0xE0; b <= 0xFF; ++b) expected += static_cast<char>(b);
  EXPECT_EQ(symbolFirst, expected);
}

TEST(TablesBuild, EachComponentTokenisesWithItsOwnDefinitions) {
  auto language = LanguageYup();
  auto small = MakeYup("L\n 'x\n 'while\n@", "G\n P\n  {}\n   'x\n@");
  auto before = language->Tokenize("while x");
  EXPECT_TRUE(language->TablesBuilt());
  EXPECT_EQ(Kinds(*small, "while x"), (V{"while while", "x x"}));
  EXPECT_FALSE(language->TablesBuilt());
  EXPECT_EQ(Kinds(*language, "while x"), (V{"while while", "SYMBOL x"}));
  // Tokens made before keep their own tables and still parse with them.
  DropComments(*before);
  auto r = TYup::Parse(*before);
  EXPECT_EQ(r, nullptr);  // "while x" is not a program; but nothing dangles
  auto ok = language->Tokenize("while (x) y;");
  EXPECT_EQ(Kinds(*small, "xx"), (V{"x x", "x x"}));
  EXPECT_NE(TYup::Parse(*ok), nullptr);
}

TEST(TablesBuild, LiveCountsFollowTokensAndLists) {
  auto yup = LanguageYup();
  yup->Tokenize("");
  int64_t tokens0 = LiveLexElemCount(), lists0 = LiveResultListCount();
  {
    auto r = testing::ParseSource(*yup, "x = f(1, 2); // done");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(LiveLexElemCount() - tokens0, 9);  // the comment was dropped
    // Every node the tree owns is alive; the empty nodes shared by all places where a
    // group matched nothing belong to the grammar tables and are not counted.
    int lists = 0;
    int shared = 0;
    std::function<void(const TResultList&)> count = [&](const TResultList& l) {
      if (l.Shared()) {
        ++shared;
        EXPECT_EQ(l.Count(), 0);
        return;
      }
      ++lists;
      for (int i = 0; i < l.Count(); ++i)
        if (l.List(i)) count(*l.List(i));
    };
    count(*r.tree);
    EXPECT_EQ(LiveResultListCount() - lists0, lists);
    EXPECT_GT(shared, 0);
    // Deleting an item destroys a nested list but leaves the tokens to the token list.
    TResultList* sentences = r.tree->List(2);
    sentences->Delete(0);
    EXPECT_LT(LiveResultListCount() - lists0, lists);
    EXPECT_EQ(LiveLexElemCount() - tokens0, 9);
    auto failed = testing::ParseSource(*yup, "x = f(1, 2;");
    EXPECT_FALSE(failed.ok());
  }
  EXPECT_EQ(LiveLexElemCount(), tokens0);
  EXPECT_EQ(LiveResultListCount(), lists0);
}

TEST(TablesBuild, SelfReferringDefinitionsFailInsteadOfOverflowing) {
  // A lexical rule that needs itself again after every "a", and a left-recursive rule.
  auto yup = MakeYup("L\n Rec\n  'a\n  Rec2\n [}Rec2\n  Rec\n 'b\n@", "G\n E\n  E\n  'b\n@");
  auto tokens = yup->Tokenize(std::string(5000, 'a') + "b");
  ASSERT_EQ(tokens->Count(), 1);
  EXPECT_EQ((*tokens)[0].RuleName(), "b");
  EXPECT_EQ(TYup::Parse(*tokens), nullptr);
}

TEST(TablesBuild, RepetitionsThatConsumeNothingStop) {
  // Nested groups that can all match nothing: each would otherwise repeat 123456 times.
  auto yup = MakeYup("L\n {}W\n  {}\n   {}\n    'x\n 'y\n@", "G\n P\n  {}\n   []\n    'y\n@");
  auto start = std::chrono::steady_clock::now();
  auto tokens = yup->Tokenize(std::string(1000, 'y') + "xx");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  ASSERT_EQ(tokens->Count(), 1001);
  EXPECT_EQ((*tokens)[1000].RuleName(), "W");
  auto none = yup->Tokenize("");
  auto tree = TYup::Parse(*none);
  ASSERT_TRUE(tree);
  EXPECT_EQ(FormatTree(*tree, *none), "P\n  {}\n    []\n");
  auto two = yup->Tokenize("yy");
  tree = TYup::Parse(*two);
  ASSERT_TRUE(tree);
  EXPECT_EQ(FormatTree(*tree, *two), "P\n  {}\n    []\n      y\n    []\n      y\n    []\n");
}

}  // namespace
}  // namespace belno::lang
