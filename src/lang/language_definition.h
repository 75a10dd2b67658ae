// The two definition texts of the Belno language: the lexical rules and the grammar.
//
// They are data for TYup (lang/yup.h): one node per line, one leading space per level,
// each text ending with the line "@". Token kinds and grammar rule names are looked up
// by the exact strings written here, so the texts are carried byte for byte.
#pragma once

#include <string_view>

namespace belno::lang {

// The lexical definition (TYup::LexNode).
std::string_view LexicalDefinition();
// The grammar (TYup::GramNode).
std::string_view GrammarDefinition();

class TYup;
// Gives `yup` the two texts above.
void LoadLanguageDefinition(TYup& yup);

}  // namespace belno::lang
