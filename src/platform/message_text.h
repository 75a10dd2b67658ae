// How messages show text to the user. A message may carry text that came from outside
// (an --input line, a file name, a string a script made): each line of a message keeps
// at most kShownCharacters characters, the rest is replaced by a count of what was left
// out; on the terminal every control character is written as an escape ("\t", "\x1b"),
// so no file or script can move the cursor, colour or clear the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace belno::platform {

// The characters one line of a message keeps.
inline constexpr size_t kShownCharacters = 200;

// The UTF-8 line `line` cut to kShownCharacters characters: the first ones and the last
// few around "… (N more characters) …" (N counts the characters left out). A shorter
// line comes back as it is. A byte that is not UTF-8 counts as one character.
std::string CutLine(std::string_view line);

// The UTF-8 text with every control character escaped: "\n", "\r", "\t", "\x1b" and
// the like for C0 controls and DEL, "\u0085" for C1 controls, "\xff" for a byte that is
// not UTF-8. Everything else, Japanese included, is kept.
std::string EscapeControls(std::string_view utf8);

// Each line of the UTF-8 text (split at "\n") cut by CutLine.
std::string CutLines(std::string_view utf8);

// Writes the UTF-8 text to stderr as a message: every line (split at "\n") cut,
// escaped and written after `prefix`, then flushed.
void PrintMessage(std::string_view utf8, std::string_view prefix = "belno: ");

}  // namespace belno::platform
