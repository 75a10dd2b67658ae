#include "lang/lexer.h"

#include <deque>
#include <vector>

namespace belno::lang {
namespace {

// What the last scan of a repeating sequence learnt. Matching is a pure function of the
// position, so the repetitions starting at x0 form a chain x0 < x1 < ... where each x(i+1)
// is where one repetition from x(i) ends. Two scans whose chains meet go on identically
// from there; remembering the last chain lets a scan that runs into it jump to its end.
// This keeps pathological texts linear: without it, each of thousands of "/*" that are
// never closed, or of quotes that never close a string, would rescan the rest of the text
// (up to the repetition limit) again.
struct ScanMemo {
  enum class End : uint8_t { Unknown, Failed, Stuck };
  std::deque<int32_t> chain;  // repetition starts, ascending; the last one is where it stopped
  End end = End::Unknown;     // what a repetition from chain.back() does: fails, makes no
                              // progress, or was not tried (the scan reached its limit)
  std::vector<int32_t> prefix;
  bool busy = false;  // a sequence that contains itself scans without the memo
};

class Lexer {
 public:
  Lexer(const TRuleTables& t, std::string_view text, bool reuseScans)
      : text_(reinterpret_cast<const unsigned char*>(text.data())),
        len_(static_cast<int32_t>(text.size())),
        reuse_(reuseScans),
        memos_(static_cast<size_t>(t.loopCount)) {}

  // Position after `n` matched at `pos`, or -1.
  int32_t Match(const TableNode* n, int32_t pos);

 private:
  // One repetition of a sequence's children from `pos`: where it ends, or -1.
  int32_t Repetition(const TableNode* n, int32_t pos) {
    for (const TableNode* c : n->Children) {
      pos = Match(c->Link, pos);
      if (pos < 0) return -1;
    }
    return pos;
  }
  int32_t Sequence(const TableNode* n, int32_t pos);
  int32_t Loop(const TableNode* n, ScanMemo& m, int32_t pos);

  const unsigned char* text_;
  int32_t len_;
  bool reuse_;
  int depth_ = 0;
  std::vector<ScanMemo> memos_;
};

int32_t Lexer::Match(const TableNode* n, int32_t pos) {
  switch (n->Kind) {
    case NodeKind::Literal: {
      const std::string& lit = n->Literal;
      if (static_cast<size_t>(len_ - pos) < lit.size()) return -1;
      for (size_t i = 0; i < lit.size(); ++i) {
        unsigned char c = text_[pos + static_cast<int32_t>(i)];
        if (c == 0 || c != static_cast<unsigned char>(lit[i])) return -1;
      }
      return pos + static_cast<int32_t>(lit.size());
    }
    case NodeKind::Range: {
      if (pos >= len_) return -1;
      unsigned char c = text_[pos];
      return c >= n->Low && c <= n->High ? pos + 1 : -1;
    }
    default:
      break;
  }
  if (depth_ >= kMaxLexDepth) return -1;
  ++depth_;
  int32_t r = -1;
  switch (n->Kind) {
    case NodeKind::Choice:
      for (const TableNode* c : n->Children) {
        r = Match(c->Link, pos);
        if (r >= 0) break;
      }
      break;
    case NodeKind::Sequence:
      r = Sequence(n, pos);
      break;
    case NodeKind::Reference:
      r = Match(n->Link, pos);
      break;
    default:
      break;
  }
  --depth_;
  return r;
}

int32_t Lexer::Sequence(const TableNode* n, int32_t pos) {
  if (reuse_ && n->LoopIndex >= 0) {
    ScanMemo& m = memos_[static_cast<size_t>(n->LoopIndex)];
    if (!m.busy) {
      m.busy = true;
      int32_t r = Loop(n, m, pos);
      m.busy = false;
      return r;
    }
  }
  int count = 0;
  int32_t at = pos;
  while (count < n->MaxCount) {
    int32_t next = Repetition(n, at);
    if (next < 0) break;
    if (next == at) {
      // A repetition that consumed nothing would repeat identically up to the limit.
      count = n->MaxCount;
      break;
    }
    ++count;
    at = next;
  }
  return count >= n->MinCount ? at : -1;
}

int32_t Lexer::Loop(const TableNode* n, ScanMemo& m, int32_t pos) {
  const int max = n->MaxCount;
  int count = 0;
  auto result = [&](int32_t at) { return count >= n->MinCount ? at : -1; };

  // Phase 1: scan until the chain of the last scan is met or the scan ends on its own.
  while (!m.chain.empty() && m.chain.front() < pos) m.chain.pop_front();
  size_t k = 0;
  m.prefix.clear();
  int32_t at = pos;
  ScanMemo::End end = ScanMemo::End::Unknown;
  bool met = false;
  while (count < max) {
    while (k < m.chain.size() && m.chain[k] < at) ++k;
    if (k < m.chain.size() && m.chain[k] == at) {
      met = true;
      break;
    }
    m.prefix.push_back(at);
    int32_t next = Repetition(n, at);
    if (next < 0) {
      end = ScanMemo::End::Failed;
      break;
    }
    if (next == at) {
      end = ScanMemo::End::Stuck;
      count = max;
      break;
    }
    ++count;
    at = next;
  }
  if (!met) {
    if (end == ScanMemo::End::Unknown) m.prefix.push_back(at);  // stopped by the limit
    m.chain.assign(m.prefix.begin(), m.prefix.end());
    m.end = end;
    return result(at);
  }

  // Phase 2: this scan's chain is its own start followed by the old chain from `k` on.
  m.chain.erase(m.chain.begin(), m.chain.begin() + static_cast<std::ptrdiff_t>(k));
  m.chain.insert(m.chain.begin(), m.prefix.begin(), m.prefix.end());
  size_t q = m.prefix.size();
  size_t last = m.chain.size() - 1;
  size_t steps = std::min(last - q, static_cast<size_t>(max - count));
  count += static_cast<int>(steps);
  q += steps;
  at = m.chain[q];
  if (count >= max) return result(at);
  // The old chain is used up: it stopped where this scan stands now.
  if (m.end == ScanMemo::End::Failed) return result(at);
  if (m.end == ScanMemo::End::Stuck) {
    count = max;
    return result(at);
  }
  // The old scan stopped at its limit; go on scanning and extend the chain.
  while (count < max) {
    int32_t next = Repetition(n, at);
    if (next < 0) {
      m.end = ScanMemo::End::Failed;
      return result(at);
    }
    if (next == at) {
      m.end = ScanMemo::End::Stuck;
      count = max;
      return result(at);
    }
    ++count;
    at = next;
    m.chain.push_back(at);
  }
  m.end = ScanMemo::End::Unknown;
  return result(at);
}

}  // namespace

void TokenizeWith(const TRuleTables& tables, std::string_view text, TLexList& out,
                  bool reuseScans) {
  Lexer lexer(tables, text, reuseScans);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const int32_t len = static_cast<int32_t>(text.size());
  int32_t pos = 0;
  while (pos < len) {
    int32_t best = pos;  // an empty match never counts
    const TableNode* bestRule = nullptr;
    for (const TableNode* rule : tables.candidates[bytes[pos]]) {
      int32_t end = lexer.Match(rule, pos);
      if (end > best) {
        best = end;
        bestRule = rule;
      }
    }
    if (bestRule) {
      out.Add(bestRule, pos, best);
      pos = best;
    } else {
      ++pos;
    }
  }
}

}  // namespace belno::lang
