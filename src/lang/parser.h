// The matching engine of the grammar table (used by TYup::Parse).
#pragma once

#include <memory>

#include "lang/lex_elem.h"
#include "lang/result_list.h"
#include "lang/rule_table.h"
#include "lang/yup.h"

namespace belno::lang {

// Parses all of `tokens` as the first rule of `tables.gram`; nothing on a syntax error.
// `reuseSubtrees` false parses every alternative afresh (the result is the same, only
// slower; tests compare both). With `take`, each item of a repetition of the first rule
// (a declaration of a class, a statement of its main code) is handed to it as soon as
// it is complete, with the tokens it covers; the taker may drop parts of it, to be made
// again later with ParseItemWith.
std::unique_ptr<TResultList> ParseWith(const TRuleTables& tables, TLexList& tokens,
                                       bool reuseSubtrees = true, const TItemTaker* take = nullptr);

// The item a parse handed to its taker, made again from its tokens [first, end) as the
// grammar node that made it (its Producer): the same subtree as the first time, or
// nothing when those tokens do not make exactly that node.
std::unique_ptr<TResultList> ParseItemWith(const TRuleTables& tables, TLexList& tokens,
                                           const TableNode* producer, int first, int end);

// Nested grammar-rule activations a parse may reach before it is given up as a syntax
// error. A parenthesis costs about a dozen, so this allows a few hundred levels of
// nesting while keeping the C++ stack well below 8 MB, sanitizer builds included.
constexpr int kMaxParseDepth = 3000;

}  // namespace belno::lang
