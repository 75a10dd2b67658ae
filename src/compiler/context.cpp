#include "compiler/context.h"

#include <stdexcept>

#include "compiler/cmp_error.h"
#include "lang/lex_elem.h"
#include "lang/yup.h"
#include "vm/rtti.h"

namespace belno {

std::string_view TContext::Text(const lang::TLexElem* token) const {
  if (!token || token->Start < 0 || token->End < token->Start ||
      static_cast<size_t>(token->End) > SourceStart.size())
    return {};
  return SourceStart.substr(static_cast<size_t>(token->Start),
                            static_cast<size_t>(token->End - token->Start));
}

void TCutItems::Cut(lang::TResultList& item, int first, int end) {
  int keep = 0;
  while (keep < item.Count() && !item.IsList(keep)) ++keep;
  if (keep == item.Count()) return;  // tokens only: nothing to gain
  while (item.Count() > keep) item.Delete(item.Count() - 1);
  cut_.push_back({&item, first, end});
}

std::unique_ptr<lang::TResultList> TCutItems::Whole(std::unique_ptr<lang::TResultList> item) {
  if (next_ >= cut_.size() || cut_[next_].item != item.get()) return item;
  const Entry cut = cut_[next_++];
  std::unique_ptr<lang::TResultList> whole =
      lang::TYup::ParseItem(tokens_, item->Producer(), cut.first, cut.end);
  if (!whole) throw std::logic_error("a declaration or statement did not parse again");
  return whole;
}

namespace {
std::string ClassName(const TContext& ctx) {
  return ctx.Class ? ctx.Class->Name : std::string();
}
}  // namespace

ECmpError::ECmpError(const std::string& message, const TContext& ctx)
    : std::runtime_error(ClassName(ctx) + ":" + message) {}

}  // namespace belno
