// Showing where in a source an error lies.
//
// Positions are byte offsets into the Shift-JIS text the compiler read. The report
// turns one into what a person looks for: the file, line and column, the token found
// there, the source line with a caret under that column, and, for the one rule of the
// grammar people trip over (declarations precede the main code's statements), a hint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace belno::lang {

class TLexList;

// Where a syntax error lies. `lastTokenStart` is where the parser stopped: the start of
// the token it consumed last; the token after it is the one that did not fit. Returns
// "FILE:LINE:COLUMN: found TOKEN after LAST (byte N)" for that token, the source line
// and a caret line under the token (each indented by two spaces), and a hint line when
// the token is a declaration that follows statements of the main code. Lines are
// separated by "\n"; the text is Shift-JIS. `shownPath` is the file as the user knows
// it (POSIX, Shift-JIS); `tokens` are the tokens of `source`.
std::string DescribeSyntaxError(const std::string& shownPath, std::string_view source,
                                int32_t lastTokenStart, const TLexList& tokens);

// Where another compile error lies: "FILE:LINE:COLUMN (byte N): at TOKEN", the source line
// and the caret line, as above. `tokens` may be null.
std::string DescribeSourcePosition(const std::string& shownPath, std::string_view source,
                                   int32_t position, const TLexList* tokens);

// The 1-based line and column (in characters, a double-byte character counting one) of
// `position` in `source`.
void LineAndColumn(std::string_view source, int32_t position, int& line, int& column);

}  // namespace belno::lang
