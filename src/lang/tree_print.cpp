/*
 * Renders token lists and parse trees as UTF-8 text, one line per token or node, through one
 * recursive AppendTree. FormatTree keeps the whole text in one string. WriteTree passes a writer
 * that receives the buffer once it reaches 16384 bytes, and optionally a TCutItems that remakes
 * cut items as they are printed.
 */
#include "lang/tree_print.h"

#include "lang/rule_table.h"
#include "platform/text.h"

namespace belno::lang {
namespace {

using Writer = std::function<void(const std::string&)>;

void AppendTree(const TResultList& list, const TLexList& tokens, int depth, std::string& out,
                const Writer* write, TCutItems* cut) {
  // The size is checked only on entry, so a part can exceed 16384 bytes by one label line plus
  // that list's token lines.
  if (write && out.size() >= 16384) {
    (*write)(out);
    out.clear();
  }
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += list.Label();
  out += '\n';
  for (int i = 0; i < list.Count(); ++i) {
    if (const TResultList* sub = list.List(i)) {
      // Remake gives a tree only for the next cut item, so items are remade in printing order;
      // each remade subtree is freed when this call returns.
      const std::unique_ptr<TResultList> whole = cut ? cut->Remake(*sub) : nullptr;
      AppendTree(whole ? *whole : *sub, tokens, depth + 1, out, write, cut);
    } else {
      out.append(static_cast<size_t>(depth + 1) * 2, ' ');
      out += platform::SjisToUtf8(tokens.Text(*list.Token(i)));
      out += '\n';
    }
  }
}

}  // namespace

std::string FormatTokens(const TLexList& tokens) {
  std::string out;
  for (int i = 0; i < tokens.Count(); ++i) {
    out += tokens[i].RuleName();
    out += '\t';
    out += platform::SjisToUtf8(tokens.Text(i));
    out += '\n';
  }
  return out;
}

std::string FormatTree(const TResultList& tree, const TLexList& tokens) {
  std::string out;
  AppendTree(tree, tokens, 0, out, nullptr, nullptr);
  return out;
}

void WriteTree(const TResultList& tree, const TLexList& tokens, const Writer& write,
               TCutItems* cut) {
  std::string out;
  AppendTree(tree, tokens, 0, out, &write, cut);
  if (!out.empty()) write(out);
}

}  // namespace belno::lang
