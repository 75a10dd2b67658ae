// Listings of tokens and parse trees, as the command-line tools print them (UTF-8).
#pragma once

#include <functional>
#include <string>

#include "lang/lex_elem.h"
#include "lang/result_list.h"
#include "lang/yup.h"

namespace belno::lang {

// One line per token: the rule's name, a tab, the token's text.
std::string FormatTokens(const TLexList& tokens);

// One line per node, indented two spaces per level: a list as its rule name (an unnamed
// group as its marker "{}", "[]" or "[}"), a token as its text.
std::string FormatTree(const TResultList& tree, const TLexList& tokens);

// FormatTree written out piece by piece: `write` receives the text in parts of some ten
// kilobytes, so a large tree is never held as one text. With `cut`, the items the parse
// cut short are made whole again one at a time as they are written.
void WriteTree(const TResultList& tree, const TLexList& tokens,
               const std::function<void(const std::string&)>& write, TCutItems* cut = nullptr);

}  // namespace belno::lang
