// The pattern services: Perl-style match, substitution and split over byte strings.
//
// Nearly every piece of text handling in the system goes through a TBRegExp: the
// markup reader walks tags with "/<[^>]*>/", path helpers strip extensions with
// "s/\.[^.]*$//", escapes are applied with chains of "s/.../.../g", and scripts split
// strings with a pattern. Patterns and texts are Shift-JIS byte strings and every byte
// is one character; a pattern that must step over double-byte characters spells them
// out ("[\x80-\x9f\xe0-\xff].").
//
// An operation leaves its results in the object until the next operation on it:
// after Match the groups (Count, Strings, MatchStart, MatchEnd), after Split the
// pieces (Count, Strings). The results are copies, so they stay valid when the
// target text changes. Compiled patterns are kept per object and reused while the
// same pattern text comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/bregexp_error.h"

namespace belno {

class TBRegExp {
 public:
  enum class TResultKind : uint8_t { None = 0, Groups = 1, Pieces = 2 };

  TBRegExp();
  virtual ~TBRegExp();
  TBRegExp(const TBRegExp&) = delete;
  TBRegExp& operator=(const TBRegExp&) = delete;

  // Searches `target` for a match expression such as "/^([^=]+)=(.+)$/". True when
  // it matched; the groups are then available. Raises EBRegExpError for a bad pattern
  // or when matching ran past its limits (a pattern that backtracks without end).
  virtual bool Match(std::string_view pattern, std::string_view target);

  // Applies a substitution expression such as "s/\%/\%25/g" to `text`. True when at
  // least one replacement was made; `text` is then the result, otherwise unchanged.
  // Leaves no results (Count raises "no count now").
  virtual bool Subst(std::string_view pattern, std::string& text);

  // Splits `target` at the matches of a match expression as Perl's split does:
  // captured groups are returned between the pieces, a match of no width at the very
  // start never makes an empty piece, `limit` > 0 gives at most that many pieces,
  // `limit` < 0 keeps empty pieces at the end, and 0 (no limit) removes them.
  // Returns the number of pieces.
  int Split(std::string_view pattern, std::string_view target, int limit = 0);

  // After Match: the number of leading groups, from group 0 upward, that matched a
  // non-empty text. After Split: the number of pieces. Otherwise "no count now".
  int Count() const;

  // After Match: group `i` (0 or less: the whole match); every group below `i` must
  // have matched a non-empty text. After Split: piece `i`, 0 <= i < Count.
  // Raises "no strings now" or "index out of range".
  void Strings(int i, std::string& text) const;
  std::string Strings(int i) const;

  TResultKind ResultKind() const { return resultKind_; }

  // Byte offsets into the target of the last Match: where the whole match starts and
  // where it ends (one past its last byte). Both are the target's length when the
  // last Match found nothing.
  size_t MatchStart() const { return matchStart_; }
  size_t MatchEnd() const { return matchEnd_; }

 protected:
  void ClearResults();

 private:
  struct THandle;
  struct TCompiled;
  TCompiled& Prepare(std::string_view pattern, char form);
  void SplitPieces(TCompiled& p, std::string_view target, int limit);
  void KeepText(std::string_view text);

  TResultKind resultKind_ = TResultKind::None;
  size_t matchStart_ = 0;
  size_t matchEnd_ = 0;
  std::unique_ptr<THandle> handle_;  // compiled patterns; created on first use
  // Results of the last Match or Split: texts copied into one buffer.
  std::string resultText_;
  std::vector<std::pair<size_t, size_t>> results_;  // (offset in resultText_, length)
};

// The empty-safe variant used by the path helpers: matching an empty target is false
// and substituting in an empty text changes nothing, without looking at the pattern.
class TBRegExp2 : public TBRegExp {
 public:
  bool Match(std::string_view pattern, std::string_view target) override;
  bool Subst(std::string_view pattern, std::string& text) override;
};

// The program-wide instances; they live until the program exits.
TBRegExp& SharedRegExp();
TBRegExp2& SharedRegExp2();

}  // namespace belno
