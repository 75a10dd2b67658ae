// The rule tables TYup builds from its two definition texts.
//
// A definition text is an indented tree: each line is one node, its depth is its number
// of leading spaces, its children are the following lines exactly one space deeper, up to
// the first line no deeper than itself. The first line is the root and its children are
// the rules; a line "@" at depth 0 ends the text. The first character after the
// indentation gives the node's kind:
//   'text   lexical: literal bytes          grammar: a token of the lexical rule "text"
//   $hh     lexical: one literal byte       grammar: a reference
//   -name   lexical: byte range, bounds in the first two children ('c or $hh)
//   []name  sequence matched 0..1 times     [}name  sequence matched 1..unbounded times
//   {}name  sequence matched 0..unbounded times
//   |name   choice
//   other   reference to the first rule of that name; a rule naming itself (or nothing)
//           is a sequence matched once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lang/result_list.h"

namespace belno::lang {

// A set of byte values.
struct TFirst {
  uint32_t bits[8] = {};
  bool Has(unsigned char b) const { return (bits[b >> 5] >> (b & 31)) & 1u; }
  void Add(unsigned char b) { bits[b >> 5] |= 1u << (b & 31); }
  void AddAll();
  // Adds every member of `other`; true if this set grew.
  bool Merge(const TFirst& other);
};

enum class NodeKind : uint8_t { Sequence = 0, Choice = 1, Literal = 2, Range = 3, Reference = 4 };
// In the grammar table kind 2 is a token.
constexpr NodeKind kToken = NodeKind::Literal;

// The repetition bound that stands for "unbounded".
constexpr int kUnbounded = 123456;

struct TableNode {
  TFirst First;                            // lexical: bytes a match can begin with
  std::unique_ptr<TResultList> Prototype;  // grammar: object from OnCreateList
  // grammar: the one node every place where this node matched nothing shares (an empty
  // group or optional part); made on first use, never changed.
  mutable std::unique_ptr<TResultList> EmptyNode;
  std::vector<TableNode*> Children;
  std::string Name;
  const std::string* InternedName = nullptr;  // grammar: Name as parse-tree nodes carry it
  std::string Line;                           // the whole line, for messages
  // The node matched in this one's place: itself, the rule a reference names, or (grammar
  // token) the lexical rule of the token's name; nullptr for a token that names no rule.
  const TableNode* Link = nullptr;
  NodeKind Kind = NodeKind::Reference;
  unsigned char Low = 0, High = 0;
  int MinCount = 1, MaxCount = 1;
  std::string Literal;               // lexical literal bytes
  const char* Marker = "";           // "{}", "[]" or "[}" for a written group
  int LoopIndex = -1;                // lexical sequences that repeat: index of their scan memo
  mutable uint32_t TokenNumber = 0;  // lexical rules: how tokens name it (0 until the first)

  int ChildCount() const { return static_cast<int>(Children.size()); }
};

// One definition text read into nodes. Nodes are owned here; Root is null for an empty text.
struct TRuleTree {
  std::vector<std::unique_ptr<TableNode>> nodes;
  TableNode* Root = nullptr;
  const std::vector<TableNode*>& Rules() const;
};

// The lexical and the grammar table, built together.
struct TRuleTables {
  TRuleTree lex;
  TRuleTree gram;
  bool grammarComplete = false;              // false when building the grammar failed part-way
  int loopCount = 0;                         // number of lexical sequences with a scan memo
  std::vector<const TableNode*> tokenRules;  // lexical rules before "*Stop"
  // For each byte, the token rules whose first set holds it, in rule order.
  std::vector<const TableNode*> candidates[256];
};

// Reads the lines of a definition text into nodes with their kinds and bounds; references
// stay unresolved. Empty lines carry no node and are skipped. Warnings about the text
// (Shift-JIS message texts) go to `warn`; reading always goes on.
TRuleTree ReadDefinition(const std::vector<std::string>& lines, bool lexical,
                         const std::function<void(const std::string&)>& warn);

// Links references to rules (first rule of the same name wins); a reference that names
// itself or nothing becomes a sequence matched once.
void ResolveReferences(TRuleTree& tree);

// Computes the lexical first sets to a fixed point and the per-byte candidate lists.
void ComputeFirstSets(TRuleTables& tables);

}  // namespace belno::lang
