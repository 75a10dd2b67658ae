// Helpers shared by the code generators.
#pragma once

#include <string>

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

}  // namespace belno
