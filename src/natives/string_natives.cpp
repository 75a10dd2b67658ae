#include "natives/string_natives.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "lang/bregexp_error.h"
#include "natives/array_from_list.h"
#include "natives/text_cut.h"
#include "natives/text_split.h"
#include "platform/text.h"
#include "vm/globals.h"
#include "vm/kernel_classes.h"
#include "vm/runtime_error.h"
#include "vm/script_hooks.h"
#include "vm/string_body.h"
#include "vm/symbols.h"
#include "vm/value_list.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

constexpr int64_t kToEnd = std::numeric_limits<int64_t>::max();

// The "_body" slot of the receiver, or nullptr when it is no object with such a field.
TValue* BodySlot(TValue* self) {
  static int32_t hint = -1;  // where the last String had it
  TInstance* inst = ValueToObject(self);
  return inst ? FieldSlot(inst, SymBody, hint) : nullptr;
}

// The body a host value names, or nullptr. TfString is final: comparing the dynamic type
// is exact, and cheaper than a dynamic_cast for every String that goes.
TfString* BodyOf(const TValue& v) {
  THostObject* host = v.tag == vkHost ? HostOf(v) : nullptr;
  return host && typeid(*host) == typeid(TfString) ? static_cast<TfString*>(host) : nullptr;
}

// _free_body(body): frees the receiver's own body and clears the field, so that a
// second call (or a later read of the field) finds nothing to free. A host value that
// is not the receiver's body is left alone: it may be anything, even freed already.
extern "C" void FreeBody(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const TValue* arg = NativeArg(receiver, 1);
  TValue* body = BodySlot(NativeSelf(receiver));
  if (arg->tag != vkHost || !body || body->tag != vkHost || body->u != arg->u) return;
  TfString* str = BodyOf(*body);
  if (!str) return;
  *body = TValue::Null();
  delete str;
}

// native_init(code): the receiver's body becomes the single byte code and 0xFF.
extern "C" void InitString(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  TValue* body = BodySlot(NativeSelf(receiver));
  if (!body) return;
  const char byte = static_cast<char>(ValueToInt(NativeArg(receiver, 1)) & 0xFF);
  TfString* old = BodyOf(*body);
  StoreHost(body, new TfString(std::string(1, byte)));
  delete old;  // a body belongs to its one String
  // A String took a new text (an object of a subclass is no String key of a table).
  if (ValueToObject(NativeSelf(receiver))->Class() == StringClass) NoteStringTextChange();
}

extern "C" void StrCat(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  std::string text = ValueToText(NativeSelf(receiver));
  text += ValueToText(NativeArg(receiver, 1));
  StoreStringMoved(NativeSelf(receiver), std::move(text));
}

// Stores the text of the receiver from argument 1 to argument 2 (or to its end), cut by
// `cut` (bytes or characters).
void StoreCut(TValue* receiver, int32_t argCount,
              std::string_view (*cut)(std::string_view, int64_t, int64_t)) {
  if (argCount < 1) return;
  const std::string text = ValueToText(NativeSelf(receiver));
  const int64_t from = ValueToInt(NativeArg(receiver, 1));
  const int64_t to = argCount >= 2 ? ValueToInt(NativeArg(receiver, 2)) : kToEnd;
  StoreString(NativeSelf(receiver), cut(text, from, to));
}

extern "C" void Substring(TValue* receiver, int32_t argCount, int32_t) {
  StoreCut(receiver, argCount, &CutBytes);
}

extern "C" void WSubstring(TValue* receiver, int32_t argCount, int32_t) {
  StoreCut(receiver, argCount, &CutChars);
}

extern "C" void Length(TValue* receiver, int32_t, int32_t) {
  const size_t n = ValueToText(NativeSelf(receiver)).size();
  StoreInt(NativeSelf(receiver), static_cast<int32_t>(n));
}

extern "C" void WLength(TValue* receiver, int32_t, int32_t) {
  StoreInt(NativeSelf(receiver), CharCount(ValueToText(NativeSelf(receiver))));
}

// native_charAt(i): the byte at i, or nothing (the String itself) outside the text.
extern "C" void CharAt(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const std::string text = ValueToText(NativeSelf(receiver));
  const int32_t i = ValueToInt(NativeArg(receiver, 1));
  if (i < 0 || static_cast<size_t>(i) >= text.size()) return;
  StoreInt(NativeSelf(receiver), static_cast<unsigned char>(text[static_cast<size_t>(i)]));
}

// _n_split([separator [, limit]]): a new Array of the pieces. The list of pieces is
// handed to the Array through $_1 and the snippet below; both globals keep their values.
extern "C" void Split(TValue* receiver, int32_t argCount, int32_t) {
  TValue* self = NativeSelf(receiver);
  std::string separator(kDefaultSeparator);
  if (argCount >= 1 && NativeArg(receiver, 1)->tag != vkNull)
    separator = ValueToText(NativeArg(receiver, 1));
  const int32_t limit = argCount >= 2 ? ValueToInt(NativeArg(receiver, 2)) : 0;

  std::vector<std::string> pieces;
  try {
    pieces = SplitText(ValueToText(self), separator, limit);
  } catch (const EBRegExpError& e) {
    throw ERuntimeError(e.what());
  }
  auto list = std::make_unique<TValueList>();  // ours until an Array takes it
  for (std::string& piece : pieces) {
    TValue str = TValue::Make(vkObject, LowAddress(NewStringObjectMoved(std::move(piece))));
    list->Add(&str);
  }

  AssignNewArray(self, std::move(list), SJ("分割した文字列を配列にできません"));
}

constexpr TNativeBinding kStringNatives[] = {
    {"_free_body", &FreeBody},        {"native_init", &InitString},   {"native_strcat", &StrCat},
    {"native_substring", &Substring}, {"_n_wsubstring", &WSubstring}, {"native_length", &Length},
    {"_n_wlength", &WLength},         {"native_charAt", &CharAt},     {"_n_split", &Split},
};

}  // namespace

std::span<const TNativeBinding> StringNatives() {
  return kStringNatives;
}

void RegisterStringNatives() {
  BindNatives(StringClass, "classes.lang.String", kStringNatives);
}

}  // namespace belno::natives
