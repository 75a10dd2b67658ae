// The matching engine of the lexical table (used by TYup::Tokenize).
#pragma once

#include <string_view>

#include "lang/lex_elem.h"
#include "lang/rule_table.h"

namespace belno::lang {

// Appends the tokens of `text` to `out`. At each position every token rule whose first
// set holds the byte there is matched; the longest match wins (the earlier rule on a tie)
// and becomes a token; with no match the byte is skipped. `reuseScans` false turns off the
// scan memo (the result is the same; tests compare both).
void TokenizeWith(const TRuleTables& tables, std::string_view text, TLexList& out,
                  bool reuseScans = true);

// Nested rule activations one match may reach: only a definition whose rules refer to
// themselves gets near it, and such a match simply fails there.
constexpr int kMaxLexDepth = 1000;

}  // namespace belno::lang
