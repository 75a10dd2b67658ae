#include "lang/lex_elem.h"

#include <algorithm>

#include "lang/rule_table.h"

namespace belno::lang {
namespace {
int64_t liveLexElems = 0;
}  // namespace

TLexElem::TLexElem(const TableNode* rule, int32_t start, int32_t end)
    : Rule(rule), Start(start), End(end) {
  ++liveLexElems;
}

TLexElem::TLexElem(const TLexElem& other) : Rule(other.Rule), Start(other.Start), End(other.End) {
  ++liveLexElems;
}

TLexElem::~TLexElem() {
  --liveLexElems;
}

const std::string& TLexElem::RuleName() const {
  static const std::string none;
  return Rule ? Rule->Name : none;
}

int64_t LiveLexElemCount() {
  return liveLexElems;
}

TLexList::TLexList(std::string source, std::shared_ptr<const TRuleTables> tables)
    : source_(std::move(source)), tables_(std::move(tables)) {}

std::string_view TLexList::Text(const TLexElem& e) const {
  size_t start = std::min<size_t>(static_cast<size_t>(std::max(e.Start, 0)), source_.size());
  size_t end = std::min<size_t>(static_cast<size_t>(std::max(e.End, 0)), source_.size());
  return std::string_view(source_).substr(start, end > start ? end - start : 0);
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
