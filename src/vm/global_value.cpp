/*
 * Defines a global-variable resource and a project-parameter resource. A global starts unset,
 * tagged with its interned name. Each InitStep evaluates the assignment snippet built from its
 * initial-value text. WriteMarkup turns the current value back into that text, so a saved project
 * restores it. The collector hooks mark the value, drop object references when objects are
 * forgotten, and null it before destruction.
 */
#include "vm/global_value.h"

#include <exception>

#include "base/markup_text.h"
#include "platform/sjis.h"
#include "vm/collector_hooks.h"
#include "vm/script_hooks.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace belno {

TGlobalValue::TGlobalValue(std::string name, std::string src, std::string initText)
    : TResource(std::move(name), std::move(src)), InitText(std::move(initText)) {
  Value = TValue::Unset(InternSymbol(Name));
}

TGlobalValue::~TGlobalValue() {
  // Releasing the value may throw, and std::exception is caught so that it does not leave the
  // destructor.
  try {
    ValueRelease(&Value);
  } catch (const std::exception&) {
  }
}

void TGlobalValue::InitStep(TInitContext& ctx) {
  ++ctx.Done;
  // For Name "$x" and InitText "5", this evaluates "$x=5;".
  if (!InitText.empty()) EvalSnippet(Name + "=" + InitText + ";");
}

namespace {

// A source-text string literal that reads back as exactly `text`: backslash, double
// quote and line ends are written with a backslash. The second byte of a double-byte
// character is never a backslash to the reader, so it is left alone.
std::string StringLiteral(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // The lead byte and trail byte are copied together. The ++i plus the loop's own increment
    // skips both bytes.
    if (platform::SjisCharLength(text, i) == 2) {
      out.append(text, i, 2);
      ++i;
      continue;
    }
    switch (text[i]) {
      case '\\':
        out += "\\\\";
        break;
      // The text a"b becomes the literal "a\"b".
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += text[i];
    }
  }
  out += '"';
  return out;
}

}  // namespace

void TGlobalValue::WriteMarkup(TStringList& lines, const std::string& indent) {
  std::string text;
  if (Value.tag == vkInt) {
    text = std::to_string(Value.i);
  } else if (Value.tag == vkFloat) {
    text = FloatToLiteral(Value.f);
  } else if (const TInstance* inst = ValueToObject(&Value)) {
    if (const std::string* str = StringText(inst)) text = StringLiteral(*str);
  }
  // InitText is replaced even when it is empty. A value with no literal form, such as a non-String
  // object, therefore stops being re-assigned by later InitSteps.
  InitText = text;
  lines.push_back(indent + "<globalvalue name=\"" + MarkupValue(Name) + "\" value=\"" +
                  MarkupValue(text) + "\"/>");
}

void TGlobalValue::ForgetObjects() {
  TResource::ForgetObjects();
  // Only references to objects and hosts are dropped; integers and floats keep their values.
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
  lines.push_back(indent + "<param name=\"" + MarkupValue(Name) + "\" value=\"" +
                  MarkupValue(Value) + "\"/>");
}

}  // namespace belno
