#include "lang/parser.h"

#include <unordered_map>
#include <vector>

namespace belno::lang {

// Recursive descent over the grammar table with backtracking. Subtrees that a failed
// repetition throws away are kept aside keyed by (grammar node, token index): matching is
// a pure function of those two, so when another alternative asks for the same node at the
// same place the kept subtree is taken up instead of parsed again. The grammar relies on
// this: an expression first tries "member chain, then an assignment operator" and, when no
// operator follows, parses the member chain again as an operand; without reuse each level
// of nested call arguments would double the work.
class TParser {
 public:
  TParser(const TRuleTables& tables, TLexList& tokens, bool reuse, const TItemTaker* take = nullptr)
      : tables_(tables), toks_(tokens), reuse_(reuse), take_(take) {}
  ~TParser() {
    for (auto& [key, kept] : kept_) delete kept.list;
  }

  std::unique_ptr<TResultList> Run();
  std::unique_ptr<TResultList> RunItem(const TableNode* producer, int first, int end);

 private:
  struct Result {
    TLexElem* token = nullptr;
    TResultList* list = nullptr;
  };
  struct Key {
    const void* node;
    int token;
    bool operator==(const Key& o) const { return node == o.node && token == o.token; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.node) ^
             (static_cast<size_t>(k.token) * 0x9E3779B97F4A7C15ull);
    }
  };

  // A subtree set aside, with the parser's state after it so that it can be taken up again.
  struct Kept {
    TResultList* list;
    int endToken;
    int32_t lastTokenStartAfter;
  };
  // The parser's state after each item of the repetitions under way, innermost last: what
  // Discard needs to key and keep a subtree (nodes do not carry it, to stay small).
  struct After {
    int cursor;
    int32_t lastTokenStart;
  };

  bool MatchToken(const TableNode* n, Result& out);
  bool MatchChild(const TableNode* child, Result& out) {
    return child->Kind == kToken ? MatchToken(child, out) : MatchRule(child->Link, out);
  }
  bool MatchRule(const TableNode* n, Result& out);
  bool MatchSequence(const TableNode* n, Result& out);
  bool MatchChoice(const TableNode* n, Result& out);
  void Discard(TResultList* list, int from, int repStart, size_t trailBase);
  // A repetition of the first rule: its items go to the taker.
  bool Streamed(const TableNode* n) const;

  const TRuleTables& tables_;
  TLexList& toks_;
  bool reuse_;
  const TItemTaker* take_;
  const TableNode* root_ = nullptr;  // the first rule, while Run parses it
  int depth_ = 0;
  bool aborted_ = false;  // nesting too deep: the whole parse fails
  std::unordered_map<Key, Kept, KeyHash> kept_;
  std::vector<After> trail_;
};

bool TParser::MatchToken(const TableNode* n, Result& out) {
  if (toks_.Cursor >= toks_.Count() || n->Link == nullptr) return false;
  TLexElem& t = toks_[toks_.Cursor];
  if (t.Rule() != n->Link) return false;
  toks_.LastTokenStart = t.Start;
  ++toks_.Cursor;
  out.token = &t;
  return true;
}

bool TParser::MatchRule(const TableNode* n, Result& out) {
  // A rule line that repeats the name of an earlier rule refers to that rule.
  for (int hops = 0; n && n->Kind == NodeKind::Reference && n->Link != n; ++hops) {
    if (hops > 8) return false;
    n = n->Link;
  }
  if (!n) return false;
  switch (n->Kind) {
    case kToken:
      return MatchToken(n, out);
    case NodeKind::Sequence:
    case NodeKind::Choice:
      break;
    default:
      return false;
  }
  if (depth_ >= kMaxParseDepth) {
    aborted_ = true;
    toks_.NestingLimitReached = true;
    return false;
  }
  ++depth_;
  bool ok = n->Kind == NodeKind::Sequence ? MatchSequence(n, out) : MatchChoice(n, out);
  --depth_;
  return ok;
}

bool TParser::MatchChoice(const TableNode* n, Result& out) {
  const int start = toks_.Cursor;
  for (const TableNode* c : n->Children) {
    if (MatchChild(c, out)) return true;
    if (aborted_) return false;
    toks_.Cursor = start;
  }
  return false;
}

// Drops items [from, Count) of `list`: the items of the failed repetition that began at
// token `repStart`, whose states after each item are trail_[trailBase...].
void TParser::Discard(TResultList* list, int from, int repStart, size_t trailBase) {
  const TResultList::Item* items = list->Items();
  const uint32_t count = list->CountItems();
  int first = repStart;
  for (uint32_t i = static_cast<uint32_t>(from); i < count; ++i) {
    const After after = trail_[trailBase + (i - static_cast<uint32_t>(from))];
    const int itemFirst = first;
    first = after.cursor;
    if (!items[i].isList()) continue;
    auto* sub = static_cast<TResultList*>(items[i].ptr());
    if (sub->Shared()) continue;  // belongs to the tables
    if (!reuse_) {
      delete sub;
      continue;
    }
    auto [it, fresh] = kept_.try_emplace(Key{sub->Producer(), itemFirst},
                                         Kept{sub, after.cursor, after.lastTokenStart});
    if (!fresh) delete sub;  // the same subtree is kept already
  }
  list->Truncate(static_cast<uint32_t>(from));
}

bool TParser::MatchSequence(const TableNode* n, Result& out) {
  const int start = toks_.Cursor;
  if (!kept_.empty()) {
    auto it = kept_.find(Key{n, start});
    if (it != kept_.end()) {
      const Kept kept = it->second;
      kept_.erase(it);
      toks_.Cursor = kept.endToken;
      toks_.LastTokenStart = kept.lastTokenStartAfter;
      out.list = kept.list;
      return true;
    }
  }
  // The node is made when its first item arrives (or at success): most alternatives fail
  // on their first token and need none.
  std::unique_ptr<TResultList> list;
  auto make = [&] {
    list = n->Prototype ? n->Prototype->NewEmpty() : std::make_unique<TResultList>();
  };
  int count = 0;
  while (count < n->MaxCount) {
    const int repStart = toks_.Cursor;
    const int itemsBefore = list ? list->Count() : 0;
    const size_t trailBase = trail_.size();
    bool ok = true;
    for (const TableNode* c : n->Children) {
      Result r;
      if (!MatchChild(c, r)) {
        ok = false;
        break;
      }
      if (!list) {
        make();
        list->Reserve(static_cast<uint32_t>(n->Children.size()));
      }
      if (r.list)
        list->Add(std::unique_ptr<TResultList>(r.list));
      else
        list->Add(r.token);
      trail_.push_back(After{toks_.Cursor, toks_.LastTokenStart});
    }
    if (aborted_) {
      trail_.resize(trailBase);
      return false;
    }
    if (!ok) {
      if (list) Discard(list.get(), itemsBefore, repStart, trailBase);
      trail_.resize(trailBase);
      toks_.Cursor = repStart;
      break;
    }
    trail_.resize(trailBase);
    // An item complete in a repetition of the first rule goes to the taker (an iteration
    // is one item there; anything else is left alone).
    if (take_ && list && list->Count() == itemsBefore + 1 && Streamed(n)) {
      TResultList* item = list->List(itemsBefore);
      if (item && !item->Shared()) (*take_)(*item, repStart, toks_.Cursor);
    }
    ++count;
    if (count == kUnbounded) toks_.RepetitionLimitReached = true;
    if (toks_.Cursor == repStart) {
      // A repetition that consumed no token would repeat identically up to the limit;
      // its items are kept once.
      count = n->MaxCount;
      break;
    }
  }
  if (count < n->MinCount) {
    toks_.Cursor = start;
    return false;
  }
  if (!list) {
    // Nothing matched: all such places share one node of the grammar node. (Large sources
    // have several empty groups per operand; a node each was most of the tree's memory.)
    if (!n->EmptyNode) {
      TLongLivedNodesScope tables;  // it lives as long as the grammar node
      make();
      list->SetProducer(n);
      list->MakeShared();
      n->EmptyNode = std::move(list);
    }
    out.list = n->EmptyNode.get();
    return true;
  }
  list->SetProducer(n);
  out.list = list.release();
  return true;
}

bool TParser::Streamed(const TableNode* n) const {
  // Directly below the first rule's own activation (depth 1) and one of its children.
  if (!root_ || depth_ != 2 || n->MaxCount <= 1) return false;
  for (const TableNode* c : root_->Children)
    if (c == n || c->Link == n) return true;
  return false;
}

std::unique_ptr<TResultList> TParser::Run() {
  toks_.Cursor = 0;
  toks_.LastTokenStart = 0;
  toks_.RepetitionLimitReached = false;
  toks_.NestingLimitReached = false;
  const auto& rules = tables_.gram.Rules();
  if (!tables_.grammarComplete || rules.empty()) return nullptr;
  root_ = rules[0];
  Result r;
  bool ok = MatchRule(rules[0], r);
  if (r.list && r.list->Shared()) {
    // The whole text matched nothing: the tree is a node of its own all the same.
    r.list = r.list->NewEmpty().release();
    r.list->SetProducer(rules[0]);
  }
  std::unique_ptr<TResultList> tree(r.list);
  if (!ok || aborted_ || toks_.Cursor != toks_.Count()) return nullptr;
  if (!tree) {
    // The first rule matched a single token: the tree is still a list.
    const TableNode* first = rules[0];
    tree = first->Prototype ? first->Prototype->NewEmpty() : std::make_unique<TResultList>();
    tree->SetProducer(first);
    tree->Add(r.token);
  }
  return tree;
}

std::unique_ptr<TResultList> TParser::RunItem(const TableNode* producer, int first, int end) {
  if (!tables_.grammarComplete || !producer || first < 0 || end > toks_.Count() || first >= end)
    return nullptr;
  toks_.Cursor = first;
  toks_.LastTokenStart = first > 0 ? toks_[first - 1].Start : 0;
  Result r;
  const bool ok = MatchRule(producer, r);
  std::unique_ptr<TResultList> item(r.list && !r.list->Shared() ? r.list : nullptr);
  if (!ok || aborted_ || toks_.Cursor != end || !item || item->Producer() != producer)
    return nullptr;
  return item;
}

std::unique_ptr<TResultList> ParseWith(const TRuleTables& tables, TLexList& tokens,
                                       bool reuseSubtrees, const TItemTaker* take) {
  // The tree's nodes come from an arena of this parse (declared first: the parser's kept
  // subtrees go before the arena is sealed).
  TNodeArenaScope arena;
  TParser parser(tables, tokens, reuseSubtrees, take);
  return parser.Run();
}

std::unique_ptr<TResultList> ParseItemWith(const TRuleTables& tables, TLexList& tokens,
                                           const TableNode* producer, int first, int end) {
  // One item at a time, made and dropped in turn: its nodes come from the program-wide
  // arena, whose free lists serve the next item.
  TParser parser(tables, tokens, true);
  return parser.RunItem(producer, first, end);
}

}  // namespace belno::lang
