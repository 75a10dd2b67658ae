/*
 * Builds the program-wide lexical and grammar tables from a TYup's definition texts, and tokenises
 * and parses against them. A global build counter ties a TYup to the tables it last built: each
 * setter zeroes the TYup's generation so its next tokenisation rebuilds, and any later build moves
 * the counter on so TablesBuilt turns false. Parsing uses the tables a token list reports, falling
 * back to the current ones. TCutItems pairs with Parse's item taker: Cut trims items as they are
 * parsed and Remake reparses them from their token ranges in the same order.
 */
#include "lang/yup.h"

#include <climits>
#include <typeinfo>

#include "lang/lexer.h"
#include "lang/parser.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace belno::lang {
namespace {

// The program-wide pair of tables and a count of how often it was built.
std::shared_ptr<TRuleTables> currentTables;
uint64_t tablesGeneration = 0;

void Warn(const std::string& text) {
  platform::ShowMessageBox(text);
}

const TableNode* FindRule(const TRuleTree& tree, const std::string& name) {
  for (const TableNode* r : tree.Rules())
    if (r->Name == name) return r;
  return nullptr;
}

}  // namespace

void DefaultCreateList(PResListGetter p) {
  p->List = std::make_unique<TResultList>();
}

std::shared_ptr<const TRuleTables> CurrentRuleTables() {
  return currentTables;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    i = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return lines;
}

void TYup::SetLexNode(const std::vector<std::string>& lines) {
  lexNode_ = lines;
  generation_ = 0;
}
void TYup::SetLexNode(std::string_view text) {
  SetLexNode(SplitLines(text));
}

void TYup::SetGramNode(const std::vector<std::string>& lines) {
  gramNode_ = lines;
  generation_ = 0;
}
void TYup::SetGramNode(std::string_view text) {
  SetGramNode(SplitLines(text));
}

void TYup::SetOnCreateList(TCrLst handler) {
  onCreateList_ = std::move(handler);
  generation_ = 0;
}

bool TYup::TablesBuilt() const {
  // Zero means the texts or handler changed since this TYup last built; a build by another TYup
  // makes the two counts differ.
  return generation_ != 0 && generation_ == tablesGeneration;
}

void TYup::BuildTables() {
  // Marked built first: a build that fails part-way is not retried on every tokenisation.
  generation_ = ++tablesGeneration;
  auto t = std::make_shared<TRuleTables>();
  // Published before it is filled, so a throw below leaves a current pair with a built lexical
  // table, a partial grammar and grammarComplete false.
  currentTables = t;

  t->lex = ReadDefinition(lexNode_, true, Warn);
  ResolveReferences(t->lex);
  ComputeFirstSets(*t);

  t->gram = ReadDefinition(gramNode_, false, Warn);
  if (!onCreateList_) throw EYupError("No onCreateList Assigned");
  for (auto& n : t->gram.nodes) {
    TResListGetter getter{n->Name, nullptr};
    onCreateList_(&getter);
    n->Prototype = std::move(getter.List);
    // Tokens link to the first lexical rule of their name, which is why the lexical table is built
    // first; ResolveReferences only rewrites reference nodes, so it leaves these links alone.
    if (n->Kind == kToken) {
      n->Link = FindRule(t->lex, n->Name);
      if (!n->Link) Warn(SJ("バグ発生:") + n->Name + " is not linked.");
    }
  }
  ResolveReferences(t->gram);
  for (auto& n : t->gram.nodes) n->InternedName = InternRuleName(n->Name);
  // A sequence instantiates its prototype's class for every node it makes.
  for (auto& n : t->gram.nodes) {
    if (n->Kind != NodeKind::Sequence) continue;
    if (!n->Prototype) throw EYupError("OnCreateList gave no object for \"" + n->Name + "\"");
    std::unique_ptr<TResultList> probe = n->Prototype->NewEmpty();
    const TResultList& prototype = *n->Prototype;
    // typeid on the dereferenced objects compares their dynamic classes, so a NewEmpty that makes
    // a base or other class is rejected here.
    if (!probe || typeid(*probe.get()) != typeid(prototype))
      throw EYupError("NewEmpty of the object for \"" + n->Name + "\" makes another class");
  }
  t->grammarComplete = true;
}

std::unique_ptr<TLexList> TYup::Tokenize(std::string_view text) {
  return TokenizeInto(text, true);
}

std::unique_ptr<TLexList> TYup::TokenizeInPlace(std::string_view text) {
  return TokenizeInto(text, false);
}

std::unique_ptr<TLexList> TYup::TokenizeInto(std::string_view text, bool copy) {
  // Byte offsets up to one past the end then fit in an int32_t.
  if (text.size() > static_cast<size_t>(INT32_MAX) - 1)
    throw EYupError("source text too large to tokenise");
  if (!TablesBuilt()) BuildTables();
  auto tokens = copy ? std::make_unique<TLexList>(std::string(text), currentTables)
                     : std::make_unique<TLexList>(TLexList::Borrowed{text}, currentTables);
  TokenizeWith(*currentTables, tokens->Source(), *tokens);
  return tokens;
}

namespace {

// The tables a token list was made with (the current ones for a list made by hand).
std::shared_ptr<const TRuleTables> TablesOf(const TLexList& tokens) {
  return tokens.Tables() ? tokens.Tables() : currentTables;
}

std::unique_ptr<TResultList> ParseTaking(TLexList& tokens, const TItemTaker* take) {
  std::shared_ptr<const TRuleTables> tables = TablesOf(tokens);
  if (!tables) {
    // No build has happened yet, so there is no grammar; the list is reset to report position 0.
    tokens.Cursor = 0;
    tokens.LastTokenStart = 0;
    return nullptr;
  }
  return ParseWith(*tables, tokens, true, take);
}

}  // namespace

std::unique_ptr<TResultList> TYup::Parse(TLexList& tokens) {
  return ParseTaking(tokens, nullptr);
}

std::unique_ptr<TResultList> TYup::Parse(TLexList& tokens, const TItemTaker& take) {
  return ParseTaking(tokens, &take);
}

std::unique_ptr<TResultList> TYup::ParseItem(TLexList& tokens, const TableNode* producer,
                                             int firstToken, int endToken) {
  std::shared_ptr<const TRuleTables> tables = TablesOf(tokens);
  if (!tables) return nullptr;
  return ParseItemWith(*tables, tokens, producer, firstToken, endToken);
}

void TCutItems::Cut(TResultList& item, int first, int end) {
  int keep = 0;
  while (keep < item.Count() && !item.IsList(keep)) ++keep;
  // Items keep the tokens before their first sublist: tokens, tokens, list, token keeps 2. An item
  // with no sublist is not recorded, so Remake gives nothing for it and Whole returns it
  // unchanged.
  if (keep == item.Count()) return;  // tokens only: nothing to gain
  while (item.Count() > keep) item.Delete(item.Count() - 1);
  cut_.push_back({&item, first, end});
}

std::unique_ptr<TResultList> TCutItems::Remake(const TResultList& item) {
  // Entries match by address and only in order; any other item gets nothing and next_ stays where
  // it is.
  if (next_ >= cut_.size() || cut_[next_].item != &item) return nullptr;
  const Entry cut = cut_[next_++];
  std::unique_ptr<TResultList> whole =
      TYup::ParseItem(tokens_, item.Producer(), cut.first, cut.end);
  if (!whole) throw std::logic_error("a declaration or statement did not parse again");
  return whole;
}

std::unique_ptr<TResultList> TCutItems::Whole(std::unique_ptr<TResultList> item) {
  std::unique_ptr<TResultList> whole = Remake(*item);
  return whole ? std::move(whole) : std::move(item);
}

}  // namespace belno::lang
