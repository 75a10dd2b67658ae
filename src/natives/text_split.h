// Splitting a text at a separator, as String.split does.
//
// The separator is used as a pattern after a backslash is put before its first
// non-word character (only the first): "a.b" becomes /a\.b/, ". ." becomes /\. ./ whose
// second "." matches any byte. The split itself is the pattern services' Split, so
// empty pieces at the end are dropped unless a limit is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace belno::natives {

// The separator when none (or an empty one) is given.
inline constexpr std::string_view kDefaultSeparator = ",";

// "/" + the separator with its first non-word character escaped + "/".
std::string SplitPattern(std::string_view separator);

// The pieces of `text` (none for an empty text). Raises EBRegExpError when the
// separator makes an invalid pattern or matching runs past its limits.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator,
                                   int32_t limit);

}  // namespace belno::natives
