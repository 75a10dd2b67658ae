/*
 * Builds a slash-delimited pattern from the separator and splits the text with the shared pattern
 * object. Each piece is copied out through Strings before anything else can use that object.
 */
#include "natives/text_split.h"

#include "lang/bregexp.h"

namespace belno::natives {

std::string SplitPattern(std::string_view separator) {
  std::string sep(separator.empty() ? kDefaultSeparator : separator);
  SharedRegExp().Subst("s/\\W/\\\\$&/", sep);
  return "/" + sep + "/";
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator,
                                   int32_t limit) {
  std::vector<std::string> pieces;
  // An empty text gives no pieces, before any pattern is built.
  if (text.empty()) return pieces;
  const std::string pattern = SplitPattern(separator);
  TBRegExp& re = SharedRegExp();
  const int n = re.Split(pattern, text, limit);
  pieces.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) pieces.push_back(re.Strings(i));
  return pieces;
}

}  // namespace belno::natives
