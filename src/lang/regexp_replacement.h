// The replacement part of a substitution, read once and expanded for every match.
//
// As in Perl's double-quoted replacement: $& (or $0) is the whole match, $1, $2, ...
// and ${n} are groups, $` and $' the text before and after the match; \1..\9 are
// groups too; \n \t \r \f \a \e \xNN \0NN are control and coded bytes; \U \L \Q ... \E
// and \u \l change letter case (ASCII letters, byte by byte) or quote the text; a
// backslash before any other byte stands for that byte. A $ that starts none of
// these is an ordinary byte. A group the pattern does not have, or that did not
// take part in the match, is empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace belno {

class TRegExpReplacement {
 public:
  TRegExpReplacement() = default;
  explicit TRegExpReplacement(std::string_view written);

  // Appends the replacement for one match to `out`. `ovector` holds `pairs` (start, end)
  // offsets into `subject`, group 0 first; an unset group has an offset beyond the text.
  void Expand(std::string_view subject, const size_t* ovector, size_t pairs,
              std::string& out) const;

 private:
  enum class Kind {
    Literal,
    Group,
    Before,
    After,
    Upper,
    Lower,
    Quote,
    EndCase,
    UpperNext,
    LowerNext
  };
  struct Item {
    Kind kind;
    std::string text;  // Literal
    size_t group = 0;  // Group
  };
  void AddLiteral(char c);
  std::vector<Item> items_;
};

}  // namespace belno
