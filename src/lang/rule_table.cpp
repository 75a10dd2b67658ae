#include "lang/rule_table.h"

#include <unordered_map>

namespace belno::lang {
namespace {

using Warn = std::function<void(const std::string&)>;

// Reads "$hh" (one or two hex digits after the "$"); false when it is not a byte.
bool ParseHexByte(std::string_view digits, unsigned char& out) {
  if (digits.empty() || digits.size() > 2) return false;
  unsigned value = 0;
  for (char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
  }
  out = static_cast<unsigned char>(value);
  return true;
}

// Gives a node its kind, name and bounds from the text after the indentation.
void Classify(TableNode& n, std::string_view t, bool lexical, const Warn& warn) {
  n.Link = &n;
  char c = t.empty() ? '\0' : t[0];
  switch (c) {
    case '\'':
      n.Kind = NodeKind::Literal;  // a token in the grammar
      n.Name = std::string(t.substr(1));
      if (lexical) {
        n.Literal = n.Name;
        if (!n.Literal.empty()) n.First.Add(static_cast<unsigned char>(n.Literal[0]));
      }
      return;
    case '$':
      if (!lexical) break;
      n.Kind = NodeKind::Literal;
      n.Name = std::string(t.substr(1));
      {
        unsigned char b = 0;
        if (!ParseHexByte(n.Name, b)) warn("Warning: bad byte value in " + n.Line);
        // A zero byte never matches, so a bad value leaves a literal that matches nothing.
        n.Literal = std::string(1, static_cast<char>(b));
        n.First.Add(b);
      }
      return;
    case '-':
      if (!lexical) break;
      n.Kind = NodeKind::Range;  // bounds come from the children once they are read
      n.Name = std::string(t.substr(1));
      return;
    case '[':
      n.Kind = NodeKind::Sequence;
      n.Name = t.size() > 2 ? std::string(t.substr(2)) : std::string();
      if (t.size() > 1 && t[1] == ']') {
        n.MinCount = 0, n.MaxCount = 1, n.Marker = "[]";
      } else {
        n.MinCount = 1, n.MaxCount = kUnbounded, n.Marker = "[}";
      }
      if (lexical && n.MinCount == 0) n.First.AddAll();
      return;
    case '{':
      n.Kind = NodeKind::Sequence;
      n.Name = t.size() > 2 ? std::string(t.substr(2)) : std::string();
      n.MinCount = 0, n.MaxCount = kUnbounded, n.Marker = "{}";
      if (lexical) n.First.AddAll();
      return;
    case '|':
      n.Kind = NodeKind::Choice;
      n.Name = std::string(t.substr(1));
      return;
    default:
      break;
  }
  n.Kind = NodeKind::Reference;
  n.Name = std::string(t);
}

// The bound of a range written in a child line as 'c or $hh.
unsigned char RangeBound(const TableNode* child, const Warn& warn) {
  if (child) {
    std::string_view t(child->Line);
    t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
    unsigned char b = 0;
    if (t.size() >= 2 && t[0] == '\'') return static_cast<unsigned char>(t[1]);
    if (t.size() >= 2 && t[0] == '$' && ParseHexByte(t.substr(1), b)) return b;
  }
  warn("Please Put '' or $ at the first letters of each children");
  return 0;
}

}  // namespace

void TFirst::AddAll() {
  for (uint32_t& w : bits) w = ~0u;
}

bool TFirst::Merge(const TFirst& other) {
  bool changed = false;
  for (int i = 0; i < 8; ++i) {
    uint32_t merged = bits[i] | other.bits[i];
    changed |= merged != bits[i];
    bits[i] = merged;
  }
  return changed;
}

const std::vector<TableNode*>& TRuleTree::Rules() const {
  static const std::vector<TableNode*> none;
  return Root ? Root->Children : none;
}

TRuleTree ReadDefinition(const std::vector<std::string>& lines, bool lexical, const Warn& warn) {
  TRuleTree tree;
  // The open nodes along the current line's ancestry; a null node marks a line that is
  // no node because it is not exactly one level below the line above it.
  struct Open {
    size_t depth;
    TableNode* node;
  };
  std::vector<Open> open;
  size_t rootDepth = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    size_t depth = std::min(line.find_first_not_of(' '), line.size());
    if (tree.Root && depth <= rootDepth) break;  // "@" (or any line as shallow) ends the root
    if (!tree.Root && depth == 0 && line == "@") break;
    if (line.back() == ' ') warn("Wanring: extra space in " + line);
    while (!open.empty() && open.back().depth >= depth) open.pop_back();
    TableNode* parent = nullptr;
    if (tree.Root) {
      if (open.back().node == nullptr || open.back().depth + 1 != depth) {
        open.push_back({depth, nullptr});
        continue;
      }
      parent = open.back().node;
    }
    tree.nodes.push_back(std::make_unique<TableNode>());
    TableNode* n = tree.nodes.back().get();
    n->Line = line;
    Classify(*n, std::string_view(line).substr(depth), lexical, warn);
    if (parent) {
      parent->Children.push_back(n);
    } else {
      tree.Root = n;
      rootDepth = depth;
    }
    open.push_back({depth, n});
  }
  for (auto& n : tree.nodes) {
    if (n->Kind != NodeKind::Range) continue;
    n->Low = RangeBound(n->ChildCount() > 0 ? n->Children[0] : nullptr, warn);
    n->High = RangeBound(n->ChildCount() > 1 ? n->Children[1] : nullptr, warn);
    for (unsigned b = n->Low; b <= n->High; ++b) n->First.Add(static_cast<unsigned char>(b));
  }
  return tree;
}

void ResolveReferences(TRuleTree& tree) {
  std::unordered_map<std::string_view, TableNode*> firstRule;
  for (TableNode* r : tree.Rules()) firstRule.emplace(r->Name, r);  // keeps the first
  for (auto& n : tree.nodes) {
    if (n->Kind != NodeKind::Reference) continue;
    auto it = firstRule.find(n->Name);
    if (it != firstRule.end() && it->second != n.get()) {
      n->Link = it->second;
    } else {
      // A rule line naming itself, or an inner label: a group matched once.
      n->Kind = NodeKind::Sequence;
      n->MinCount = n->MaxCount = 1;
      n->Link = n.get();
    }
  }
}

void ComputeFirstSets(TRuleTables& t) {
  // Nodes are stored in reading order, parents before children, so a backward walk
  // updates every node's children before the node itself.
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = t.lex.nodes.rbegin(); it != t.lex.nodes.rend(); ++it) {
      TableNode& n = **it;
      switch (n.Kind) {
        case NodeKind::Choice:
          for (TableNode* c : n.Children) changed |= n.First.Merge(c->First);
          break;
        case NodeKind::Sequence:
          if (!n.Children.empty()) changed |= n.First.Merge(n.Children[0]->First);
          break;
        case NodeKind::Reference:
          changed |= n.First.Merge(n.Link->First);
          break;
        default:
          break;
      }
    }
  }
  t.tokenRules.clear();
  for (TableNode* r : t.lex.Rules()) {
    if (r->Name == "*Stop") break;
    t.tokenRules.push_back(r);
  }
  for (int b = 0; b < 256; ++b) {
    t.candidates[b].clear();
    for (const TableNode* r : t.tokenRules)
      if (r->First.Has(static_cast<unsigned char>(b))) t.candidates[b].push_back(r);
  }
  t.loopCount = 0;
  for (auto& n : t.lex.nodes)
    if (n->Kind == NodeKind::Sequence && n->MaxCount > 1) n->LoopIndex = t.loopCount++;
}

}  // namespace belno::lang
