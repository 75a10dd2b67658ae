// The matching engine of the grammar table (used by TYup::Parse).
#pragma once

#include <memory>

#include "lang/lex_elem.h"
#include "lang/result_list.h"
#include "lang/rule_table.h"

namespace belno::lang {

// Parses all of `tokens` as the first rule of `tables.gram`; nothing on a syntax error.
// `reuseSubtrees` false parses every alternative afresh (the result is the same, only
// slower; tests compare both).
std::unique_ptr<TResultList> ParseWith(const TRuleTables& tables, TLexList& tokens,
                                       bool reuseSubtrees = true);

// Nested grammar-rule activations a parse may reach before it is given up as a syntax
// error. A parenthesis costs about a dozen, so this allows a few hundred levels of
// nesting while keeping the C++ stack well below 8 MB, sanitizer builds included.
constexpr int kMaxParseDepth = 3000;

}  // namespace belno::lang
