/*
 * Gives the bytes of a token and builds compile errors prefixed with the class name.
 */
#include "compiler/context.h"

#include "compiler/cmp_error.h"
#include "lang/lex_elem.h"
#include "vm/rtti.h"

namespace belno {

std::string_view TContext::Text(const lang::TLexElem* token) const {
  // A null token, or a span outside the source, gives an empty view; Start 4 and End 9 give 5
  // bytes.
  if (!token || token->Start < 0 || token->End < token->Start ||
      static_cast<size_t>(token->End) > SourceStart.size())
    return {};
  return SourceStart.substr(static_cast<size_t>(token->Start),
                            static_cast<size_t>(token->End - token->Start));
}

namespace {
std::string ClassName(const TContext& ctx) {
  return ctx.Class ? ctx.Class->Name : std::string();
}
}  // namespace

// With no class the message begins with ":".
ECmpError::ECmpError(const std::string& message, const TContext& ctx)
    : std::runtime_error(ClassName(ctx) + ":" + message) {}

}  // namespace belno
