// Tokens and token lists produced by TYup::Tokenize.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace belno::lang {

struct TableNode;
struct TRuleTables;

// One token: the top-level lexical rule that produced it and its place in the source.
// The token's text is the bytes from Start up to, not including, End.
struct TLexElem {
  int32_t Start = 0;
  int32_t End = 0;

  TLexElem(const TableNode* rule, int32_t start, int32_t end);
  TLexElem(const TLexElem& other);
  TLexElem& operator=(const TLexElem& other) = default;
  ~TLexElem();

  // The producing rule (nullptr for a token made without one).
  const TableNode* Rule() const;
  // Name of the producing rule ("while", "+=", "SYMBOL", "COMM", ...).
  const std::string& RuleName() const;

 private:
  // The rule by its number (lang/lex_elem.cpp numbers the rules tokens are made of): a
  // large source has millions of tokens, and the number takes half a pointer's room.
  uint32_t rule_ = 0;
};

// The tokens of one source text, in source order. The list keeps a copy of the text (or
// refers to a text that outlives it) and the rule tables its tokens point into, so tokens
// stay meaningful after the tables are rebuilt. Tokens live at fixed addresses until the
// list is changed (Add, DropComments); parse trees hold pointers to them, so a list must
// outlive the trees made from it.
class TLexList {
 public:
  TLexList(std::string source, std::shared_ptr<const TRuleTables> tables);
  // A list over `text` without a copy of it: the text must outlive the list.
  struct Borrowed {
    std::string_view text;
  };
  TLexList(Borrowed source, std::shared_ptr<const TRuleTables> tables);
  TLexList(const TLexList&) = delete;
  TLexList& operator=(const TLexList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TLexElem& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const TLexElem& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  void Add(const TableNode* rule, int32_t start, int32_t end) {
    items_.emplace_back(rule, start, end);
  }

  // Removes every token produced by the rule named `ruleName`.
  void RemoveRule(std::string_view ruleName);

  std::string_view Source() const { return source_; }
  std::string_view Text(const TLexElem& e) const;
  std::string_view Text(int i) const { return Text((*this)[i]); }
  // The tables whose rules the tokens point to (null for a list made by hand).
  const std::shared_ptr<const TRuleTables>& Tables() const { return tables_; }

  int Cursor = 0;                       // index of the next token the parser consumes
  int32_t LastTokenStart = 0;           // Start of the token consumed last; 0 before any
  bool RepetitionLimitReached = false;  // a repetition stopped at its bound of 123456 items
  bool NestingLimitReached = false;     // the parse was given up at its nesting bound

 private:
  std::string owned_;        // the copy of the text, when the list has one
  std::string_view source_;  // the text: owned_ or a borrowed one
  std::shared_ptr<const TRuleTables> tables_;
  std::deque<TLexElem> items_;  // a deque keeps addresses stable while tokens are added
};

// Comments are dropped before parsing: removes every token of the rule "COMM".
void DropComments(TLexList& tokens);

// Number of TLexElem objects alive, for the memory statistics line.
int64_t LiveLexElemCount();

}  // namespace belno::lang
