// Helpers shared by the code generators.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/context.h"
#include "compiler/generators.h"
#include "lang/lex_elem.h"

namespace belno {

inline std::string TokenText(const TContext& ctx, const lang::TLexElem* token) {
  return std::string(ctx.Text(token));
}

// Sets LValueMode for a scope and restores the caller's mode after it.
class LValueModeScope {
 public:
  LValueModeScope(TContext& ctx, bool mode) : ctx_(ctx), saved_(ctx.LValueMode) {
    ctx.LValueMode = mode;
  }
  ~LValueModeScope() { ctx_.LValueMode = saved_; }
  LValueModeScope(const LValueModeScope&) = delete;
  LValueModeScope& operator=(const LValueModeScope&) = delete;

 private:
  TContext& ctx_;
  bool saved_;
};

// Generates every item of a group that is a node (statements, declarations).
inline void GenerateAll(TResList* group, TContext& ctx) {
  for (int i = 0; i < group->Count(); ++i) group->Node(i)->Generate(ctx);
}

// GenerateAll for a group read for the last time: each item is made whole (when the parse
// cut it back: lang::TCutItems), generated and destroyed before the next. A large class's
// tree is most of the compiler's memory; this way one item at a time is whole, and the
// code grows into the memory the tree gives back (lang/node_pool.h).
inline void GenerateAllOnce(TResList* group, TContext& ctx) {
  std::vector<std::unique_ptr<lang::TResultList>> items = group->ExtractAll();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i])
      throw std::logic_error("parse tree item " + std::to_string(i) + " is not a node");
    if (ctx.CutItems) items[i] = ctx.CutItems->Whole(std::move(items[i]));
    static_cast<TResList*>(items[i].get())->Generate(ctx);
    items[i].reset();
  }
}

}  // namespace belno
