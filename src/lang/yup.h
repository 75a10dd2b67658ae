// TYup: the table-driven lexer and parser of the language.
//
// TYup is given two definition texts, LexNode (the lexical rules) and GramNode (the
// grammar); see lang/rule_table.h for their notation and lang/language_definition.h for
// the language's own texts. On the first tokenisation it builds a lexical and a grammar
// table from them; the tables are program-wide (one pair at a time: building replaces the
// pair built before). Tokenize turns a source text into tokens and Parse turns tokens into
// a tree of TResultList objects whose classes OnCreateList chooses per grammar line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lang/lex_elem.h"
#include "lang/result_list.h"
#include "lang/rule_table.h"

namespace belno::lang {

// Failures of the table builder ("No onCreateList Assigned", a handler giving no object).
class EYupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What OnCreateList is given: Name is filled in by TYup, the handler stores a new
// object of a TResultList subclass in List.
struct TResListGetter {
  std::string Name;
  std::unique_ptr<TResultList> List;
};
using PResListGetter = TResListGetter*;
using TCrLst = std::function<void(PResListGetter p)>;

// Given each item of a repetition of the first rule as soon as it is parsed, with the
// indices of its first token and of the token after it (see TYup::Parse).
using TItemTaker = std::function<void(TResultList& item, int firstToken, int endToken)>;

// A handler that gives plain TResultList nodes for every name (for the tools and tests).
void DefaultCreateList(PResListGetter p);

class TYup {
 public:
  // The definition texts, as lines or as one text with line breaks. Assigning copies them;
  // new texts take effect on the next tokenisation.
  void SetLexNode(const std::vector<std::string>& lines);
  void SetLexNode(std::string_view text);
  void SetGramNode(const std::vector<std::string>& lines);
  void SetGramNode(std::string_view text);
  const std::vector<std::string>& LexNode() const { return lexNode_; }
  const std::vector<std::string>& GramNode() const { return gramNode_; }

  // Called once per grammar line while the tables are built.
  void SetOnCreateList(TCrLst handler);
  const TCrLst& OnCreateList() const { return onCreateList_; }

  // True once this component's tables are the program's current ones.
  bool TablesBuilt() const;

  // Builds the tables when they are not built, then splits `text` into tokens. Bytes no
  // rule accepts are skipped; tokenising never fails. Throws EYupError when building the
  // grammar table fails (the lexical table is built and the tokens are still returned
  // by later calls).
  std::unique_ptr<TLexList> Tokenize(std::string_view text);
  // Tokenize without a copy of the text in the list: `text` must outlive the list. For a
  // caller that holds the source anyway (a large source is then held once).
  std::unique_ptr<TLexList> TokenizeInPlace(std::string_view text);

  // Parses `tokens` from the start with the grammar table the tokens were made with (the
  // current one for a list made by hand). Returns nothing on a syntax error; then
  // tokens.LastTokenStart is the position to report. `tokens` must outlive the tree.
  static std::unique_ptr<TResultList> Parse(TLexList& tokens);
  // Parse that hands each item of a repetition of the first rule (a declaration of a
  // class, a statement of its main code) to `take` as soon as it is complete. The taker
  // may drop what it does not need yet and make it again with ParseItem: a large source's
  // whole tree is then never held at once.
  static std::unique_ptr<TResultList> Parse(TLexList& tokens, const TItemTaker& take);
  // An item Parse handed to a taker, made again from its tokens: the same subtree as the
  // first time (nothing when the tokens [firstToken, endToken) do not make it).
  static std::unique_ptr<TResultList> ParseItem(TLexList& tokens, const TableNode* producer,
                                                int firstToken, int endToken);

 private:
  void BuildTables();
  std::unique_ptr<TLexList> TokenizeInto(std::string_view text, bool copy);

  std::vector<std::string> lexNode_;
  std::vector<std::string> gramNode_;
  TCrLst onCreateList_;
  uint64_t generation_ = 0;  // which build of the program-wide tables is ours
};

// The items of a parse's first-rule repetitions (a class's declarations, the statements
// of its main code) kept only in part while the tree is held: a large source's whole
// tree is many times its size, so each item keeps only its leading tokens (a method's
// keyword and name) and is parsed again from its tokens when it is read.
class TCutItems {
 public:
  explicit TCutItems(TLexList& tokens) : tokens_(tokens) {}
  // The taker for TYup::Parse: cuts `item` (tokens [first, end)) back to its leading
  // tokens; an item of tokens only stays whole.
  void Cut(TResultList& item, int first, int end);
  TItemTaker Taker() {
    return [this](TResultList& item, int first, int end) { Cut(item, first, end); };
  }
  // `item` whole, made again from its tokens, when it is the next cut item; else nothing.
  // Cut items must be asked for in the order they were parsed. Throws std::logic_error
  // when the tokens no longer make the item.
  std::unique_ptr<TResultList> Remake(const TResultList& item);
  // `item` whole: made again when it was cut, else itself.
  std::unique_ptr<TResultList> Whole(std::unique_ptr<TResultList> item);

 private:
  struct Entry {
    const TResultList* item;
    int first, end;
  };
  TLexList& tokens_;
  std::vector<Entry> cut_;
  size_t next_ = 0;  // the first entry not yet made whole
};

// The program-wide tables (null before any build).
std::shared_ptr<const TRuleTables> CurrentRuleTables();

// Splits a text into lines at "\n" (a "\r" before it is dropped too).
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace belno::lang
