#include "lang/bregexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "lang/regexp_expression.h"
#include "lang/regexp_replacement.h"

namespace belno {
namespace {

// Bounds for one search, so that a pattern that backtracks without end (such as
// "/(a+)+b/" over a long run of a's) fails with a message instead of hanging.
constexpr uint32_t kMatchLimit = 10'000'000;    // backtracking steps
constexpr uint32_t kDepthLimit = 1'000'000;     // nested backtracking points
constexpr uint32_t kHeapLimitKiB = 256 * 1024;  // memory for those points
// Compiled patterns kept per object: the shared object alternates between a few.
constexpr size_t kCacheSize = 8;

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "pattern error";
  return reinterpret_cast<const char*>(buffer);
}

pcre2_compile_context* CompileContext() {
  static pcre2_compile_context* context = [] {
    pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(c, PCRE2_NEWLINE_LF);
    return c;
  }();
  return context;
}

pcre2_match_context* MatchContext() {
  static pcre2_match_context* context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(c, kMatchLimit);
    pcre2_set_depth_limit(c, kDepthLimit);
    pcre2_set_heap_limit(c, kHeapLimitKiB);
    return c;
  }();
  return context;
}

// PCRE2 wants a valid pointer even for an empty text.
PCRE2_SPTR Bytes(std::string_view text) {
  static const char empty = 0;
  return reinterpret_cast<PCRE2_SPTR>(text.data() ? text.data() : &empty);
}

}  // namespace

struct TBRegExp::TCompiled {
  std::string key;  // form letter + expression text
  TRegExpExpression expr;
  TRegExpReplacement replacement;
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;

  TCompiled() = default;
  TCompiled(const TCompiled&) = delete;
  TCompiled& operator=(const TCompiled&) = delete;
  ~TCompiled() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }

  // Set when the pattern matches nothing but this one non-empty byte string (a split at
  // ",", the commonest pattern of all): a plain search finds the same matches.
  std::string literal;
  size_t literalOffsets[2] = {0, 0};

  // Searches from `start`; false when there is no match. Raises on a matching error.
  bool Search(std::string_view subject, size_t start, uint32_t options) {
    if (!literal.empty()) {
      // The options callers pass only forbid empty matches, which a literal never is.
      const size_t at = subject.find(literal, start);
      if (at == std::string_view::npos) return false;
      literalOffsets[0] = at;
      literalOffsets[1] = at + literal.size();
      return true;
    }
    int rc =
        pcre2_match(code, Bytes(subject), subject.size(), start, options, data, MatchContext());
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw EBRegExpError(ErrorText(rc));
    return true;
  }
  const size_t* Offsets() const {
    return literal.empty() ? pcre2_get_ovector_pointer(data) : literalOffsets;
  }
  size_t Pairs() const { return literal.empty() ? pcre2_get_ovector_count(data) : 1; }
};

namespace {

// The bytes a pattern (without flags) matches when it is a plain byte string: bytes
// that are no metacharacter, and a backslash before a byte that is no letter or digit
// (which then stands for itself). Empty for any other pattern.
std::string LiteralOf(const TRegExpExpression& e) {
  if (e.ignoreCase || e.multiLine || e.dotAll || e.extended) return std::string();
  static constexpr std::string_view kMeta = "\\^$.[]|()?*+{}";
  const auto alnum = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  std::string out;
  for (size_t i = 0; i < e.re.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(e.re[i]);
    if (c == '\\') {
      if (i + 1 == e.re.size() || alnum(static_cast<unsigned char>(e.re[i + 1])))
        return std::string();
      out += e.re[++i];
    } else if (kMeta.find(static_cast<char>(c)) != std::string_view::npos) {
      return std::string();
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

struct TBRegExp::THandle {
  std::vector<std::unique_ptr<TCompiled>> cache;  // most recently used first
};

TBRegExp::TBRegExp() = default;
TBRegExp::~TBRegExp() = default;

TBRegExp::TCompiled& TBRegExp::Prepare(std::string_view pattern, char form) {
  if (!handle_) handle_ = std::make_unique<THandle>();
  auto& cache = handle_->cache;
  for (size_t i = 0; i < cache.size(); ++i) {
    const std::string& key = cache[i]->key;
    if (key.size() == pattern.size() + 1 && key[0] == form &&
        key.compare(1, key.npos, pattern) == 0) {
      std::rotate(cache.begin(), cache.begin() + static_cast<ptrdiff_t>(i),
                  cache.begin() + static_cast<ptrdiff_t>(i) + 1);
      return *cache.front();
    }
  }
  auto compiled = std::make_unique<TCompiled>();
  compiled->expr =
      ParseRegExpExpression(pattern, form == 'S' ? TRegExpForm::Substitution : TRegExpForm::Match);
  const TRegExpExpression& e = compiled->expr;
  uint32_t options = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
  if (e.ignoreCase) options |= PCRE2_CASELESS;
  // Perl's split reads a pattern of a lone "^" as "^" at every line.
  if (e.multiLine || (form == 'P' && e.re == "^")) options |= PCRE2_MULTILINE;
  if (e.dotAll) options |= PCRE2_DOTALL;
  if (e.extended) options |= PCRE2_EXTENDED;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  compiled->code =
      pcre2_compile(Bytes(e.re), e.re.size(), options, &error, &errorOffset, CompileContext());
  if (!compiled->code)
    throw EBRegExpError(ErrorText(error) + " at offset " + std::to_string(errorOffset) + " in " +
                        std::string(pattern));
  compiled->data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  if (!compiled->data) throw EBRegExpError("out of memory for pattern " + std::string(pattern));
  if (form == 'S') compiled->replacement = TRegExpReplacement(e.replacement);
  compiled->literal = LiteralOf(e);
  compiled->key.reserve(pattern.size() + 1);
  compiled->key += form;
  compiled->key += pattern;
  if (cache.size() == kCacheSize) cache.pop_back();
  cache.insert(cache.begin(), std::move(compiled));
  return *cache.front();
}

void TBRegExp::ClearResults() {
  resultKind_ = TResultKind::None;
  resultText_.clear();
  results_.clear();
}

void TBRegExp::KeepText(std::string_view text) {
  results_.emplace_back(resultText_.size(), text.size());
  resultText_ += text;
}

bool TBRegExp::Match(std::string_view pattern, std::string_view target) {
  ClearResults();
  TCompiled& p = Prepare(pattern, 'M');
  bool matched = p.Search(target, 0, 0);
  if (matched) {
    const size_t* ov = p.Offsets();
    for (size_t g = 0; g < p.Pairs(); ++g) {
      size_t from = ov[2 * g], to = ov[2 * g + 1];
      KeepText(from == PCRE2_UNSET || to < from ? std::string_view()
                                                : target.substr(from, to - from));
    }
    matchStart_ = ov[0];
    matchEnd_ = std::max(ov[0], ov[1]);
  } else {
    matchStart_ = matchEnd_ = target.size();
  }
  resultKind_ = TResultKind::Groups;
  return matched;
}

bool TBRegExp::Subst(std::string_view pattern, std::string& text) {
  ClearResults();
  TCompiled& p = Prepare(pattern, 'S');
  const std::string_view subject(text);
  std::string out;
  size_t copied = 0;  // subject bytes before this offset are in `out`
  size_t pos = 0;
  uint32_t options = 0;
  int replaced = 0;
  while (pos <= subject.size() && p.Search(subject, pos, options)) {
    const size_t* ov = p.Offsets();
    size_t start = ov[0], end = std::max(ov[0], ov[1]);
    if (start < copied) break;  // cannot happen without \K tricks; never go backwards
    out.append(subject, copied, start - copied);
    p.replacement.Expand(subject, ov, p.Pairs(), out);
    copied = end;
    ++replaced;
    if (!p.expr.global) break;
    // After an empty match the next one must not be empty at the same place (Perl).
    options = start == end ? PCRE2_NOTEMPTY_ATSTART : 0;
    pos = end;
  }
  if (replaced == 0) return false;
  out.append(subject, copied);
  text = std::move(out);
  return true;
}

int TBRegExp::Split(std::string_view pattern, std::string_view target, int limit) {
  ClearResults();
  TCompiled& p = Prepare(pattern, 'P');
  try {
    SplitPieces(p, target, limit);
  } catch (...) {
    ClearResults();  // a split that fails halfway leaves no pieces
    throw;
  }
  resultKind_ = TResultKind::Pieces;
  return static_cast<int>(results_.size());
}

void TBRegExp::SplitPieces(TCompiled& p, std::string_view target, int limit) {
  if (target.empty()) return;  // an empty text has no pieces, whatever the limit
  // Perl: a positive limit allows limit-1 separators; 0 and negative ones allow any.
  int64_t separatorsLeft = limit > 0 ? static_cast<int64_t>(limit) - 1 : INT64_MAX;
  size_t s = 0;
  while (s < target.size() && separatorsLeft > 0) {
    // The separator must end beyond the start of the piece: no empty piece at s.
    if (!p.Search(target, s, PCRE2_NOTEMPTY_ATSTART)) break;
    const size_t* ov = p.Offsets();
    size_t start = ov[0], end = std::max(ov[0], ov[1]);
    if (start < s) break;
    KeepText(target.substr(s, start - s));
    for (size_t g = 1; g < p.Pairs(); ++g) {
      size_t from = ov[2 * g], to = ov[2 * g + 1];
      KeepText(from == PCRE2_UNSET || to < from ? std::string_view()
                                                : target.substr(from, to - from));
    }
    s = end;
    --separatorsLeft;
  }
  if (s < target.size() || (!results_.empty() && limit != 0)) {
    KeepText(target.substr(s));
  } else if (limit == 0) {
    while (!results_.empty() && results_.back().second == 0) results_.pop_back();
  }
}

int TBRegExp::Count() const {
  switch (resultKind_) {
    case TResultKind::None:
      throw EBRegExpError("no count now");
    case TResultKind::Groups: {
      int n = 0;
      while (static_cast<size_t>(n) < results_.size() && results_[n].second > 0) ++n;
      return n;
    }
    case TResultKind::Pieces:
      return static_cast<int>(results_.size());
  }
  return 0;
}

void TBRegExp::Strings(int i, std::string& text) const {
  text.clear();
  if (resultKind_ == TResultKind::None) throw EBRegExpError("no strings now");
  if (resultKind_ == TResultKind::Groups && i < 0) i = 0;
  // Groups: every group below i must be non-empty, and group i must exist.
  if (i < 0 || static_cast<size_t>(i) >= results_.size() ||
      (resultKind_ == TResultKind::Groups && i > Count()))
    throw EBRegExpError("index out of range");
  text.assign(resultText_, results_[i].first, results_[i].second);
}

std::string TBRegExp::Strings(int i) const {
  std::string text;
  Strings(i, text);
  return text;
}

bool TBRegExp2::Match(std::string_view pattern, std::string_view target) {
  if (target.empty()) {
    ClearResults();
    return false;
  }
  return TBRegExp::Match(pattern, target);
}

bool TBRegExp2::Subst(std::string_view pattern, std::string& text) {
  if (text.empty()) {
    ClearResults();
    return false;
  }
  return TBRegExp::Subst(pattern, text);
}

TBRegExp& SharedRegExp() {
  static TBRegExp* instance = new TBRegExp;  // never freed: used until exit
  return *instance;
}

TBRegExp2& SharedRegExp2() {
  static TBRegExp2* instance = new TBRegExp2;
  return *instance;
}

}  // namespace belno
