/*
 * Global script values held as resources, each assigned from its init text at initialisation and
 * marked for the collector, plus param elements written back as name and value.
 */
#include "resources/global_value.h"

#include <exception>

#include "vm/collector_hooks.h"
#include "vm/script_hooks.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno {

TGlobalValue::TGlobalValue(std::string name, std::string src, std::string initText)
    : TResource(std::move(name), std::move(src)), InitText(std::move(initText)) {
  // Starts unset, bound to the symbol of its name.
  Value = TValue::Unset(InternSymbol(Name));
}

TGlobalValue::~TGlobalValue() {
  try {
    // Exceptions from the release are swallowed so none leaves the destructor.
    ValueRelease(&Value);
  } catch (const std::exception&) {
  }
}

void TGlobalValue::InitStep(TInitContext& ctx) {
  // Counted done before the text runs, whatever it gives: "x" with init text "5" evaluates x=5;.
  ++ctx.Done;
  if (!InitText.empty()) EvalSnippet(Name + "=" + InitText + ";");
}

void TGlobalValue::ForgetObjects() {
  TResource::ForgetObjects();
  // Only object and host values are dropped; numbers and strings stay.
  if (Value.tag == vkObject || Value.tag == vkHost) Value = TValue::Null();
}

void TGlobalValue::MarkObjects() {
  TResource::MarkObjects();
  MarkValue(&Value);
}

void TGlobalValue::BeforeDestroy() {
  TResource::BeforeDestroy();
  StoreNull(&Value);
}

void TfParam::WriteMarkup(TStringList& lines, const std::string& indent) {
  lines.push_back(indent + "<param name=\"" + Name + "\" value=\"" + Value + "\"/>");
}

}  // namespace belno
