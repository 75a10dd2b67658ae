#include "lang/lex_elem.h"

#include <algorithm>
#include <vector>

#include "lang/rule_table.h"

namespace belno::lang {
namespace {
int64_t liveLexElems = 0;

// The rules tokens were made of, by number; 0 is no rule. A rule gets its number when its
// first token is made. The numbers of the rules of tables since rebuilt stay unused:
// a token list keeps the tables its tokens were made with.
std::vector<const TableNode*>& NumberedRules() {
  static auto* rules = new std::vector<const TableNode*>{nullptr};
  return *rules;
}

uint32_t NumberOf(const TableNode* rule) {
  if (!rule) return 0;
  if (rule->TokenNumber == 0) {
    std::vector<const TableNode*>& rules = NumberedRules();
    rule->TokenNumber = static_cast<uint32_t>(rules.size());
    rules.push_back(rule);
  }
  return rule->TokenNumber;
}
}  // namespace

static_assert(sizeof(TLexElem) == 12, "a token is three words of 32 bits: sources have millions");

TLexElem::TLexElem(const TableNode* rule, int32_t start, int32_t end)
    : Start(start), End(end), rule_(NumberOf(rule)) {
  ++liveLexElems;
}

TLexElem::TLexElem(const TLexElem& other) : Start(other.Start), End(other.End), rule_(other.rule_) {
  ++liveLexElems;
}

const TableNode* TLexElem::Rule() const {
  return NumberedRules()[rule_];
}

TLexElem::~TLexElem() {
  --liveLexElems;
}

const std::string& TLexElem::RuleName() const {
  static const std::string none;
  const TableNode* rule = Rule();
  return rule ? rule->Name : none;
}

int64_t LiveLexElemCount() {
  return liveLexElems;
}

TLexList::TLexList(std::string source, std::shared_ptr<const TRuleTables> tables)
    : owned_(std::move(source)), source_(owned_), tables_(std::move(tables)) {}

TLexList::TLexList(Borrowed source, std::shared_ptr<const TRuleTables> tables)
    : source_(source.text), tables_(std::move(tables)) {}

std::string_view TLexList::Text(const TLexElem& e) const {
  size_t start = std::min<size_t>(static_cast<size_t>(std::max(e.Start, 0)), source_.size());
  size_t end = std::min<size_t>(static_cast<size_t>(std::max(e.End, 0)), source_.size());
  return source_.substr(start, end > start ? end - start : 0);
}

void TLexList::RemoveRule(std::string_view ruleName) {
  auto keep = std::remove_if(items_.begin(), items_.end(),
                             [&](const TLexElem& e) { return e.RuleName() == ruleName; });
  items_.erase(keep, items_.end());
  Cursor = 0;
}

void DropComments(TLexList& tokens) {
  tokens.RemoveRule("COMM");
}

}  // namespace belno::lang
