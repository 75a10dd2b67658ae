#include "resources/markup_natives.h"

#include <memory>
#include <string>

#include "natives/native_binding.h"
#include "platform/text.h"
#include "resources/markup_handles.h"
#include "resources/sgml.h"
#include "storage/native_support.h"
#include "vm/globals.h"
#include "vm/runtime_error.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// "$_tmp_cmml" := a new CMML object around the element.
void MakeCMML(TSGML* element) {
  const TValue handle = HostValue(MarkupHandleFor(element));
  if (!SetGlobal("$_tmp_cmml2", &handle)) throw ERuntimeError(SJ("CMMLを作れません"));
  EvalSnippet("$_tmp_cmml=new CMML($_tmp_cmml2);");
}

TSGML& ElementArg(TValue* receiver) {
  TMarkupHandle* handle = MarkupHandleOf(NativeArg(receiver, 1));
  if (!handle) storage::RaiseInvalidHandle("CMML");
  return handle->Element();
}

std::string TextArg(TValue* receiver, int32_t i) {
  return ValueToText(NativeArg(receiver, i));
}

// A markup error (an element nested too deeply, a text without a tag) fails the call.
template <class F>
auto AsRuntimeError(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const EMarkupError& e) {
    throw ERuntimeError(e.what());
  }
}

extern "C" void GetTagName(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreString(NativeSelf(receiver), ElementArg(receiver).TagName());
}

extern "C" void GetAttr(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  StoreString(NativeSelf(receiver), ElementArg(receiver).GetAttr(TextArg(receiver, 2)));
}

extern "C" void SetAttr(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 3) return;
  ElementArg(receiver).SetAttr(TextArg(receiver, 2), TextArg(receiver, 3));
}

extern "C" void SetTagName(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  ElementArg(receiver).SetTagName(TextArg(receiver, 2));
}

extern "C" void AddSubItem(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  TSGML& parent = ElementArg(receiver);
  std::string text = "<";
  text += TextArg(receiver, 2);
  text += "/>";
  TSGML* child = AsRuntimeError([&] {
    size_t pos = 0;
    return parent.AddElement(ReadElement(text, pos));
  });
  WrapElement(NativeSelf(receiver), child);
}

extern "C" void GetSubItems(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  ElementArg(receiver);
  if (TValue* list = FindGlobal("$_tmp_cmml_list")) StoreNull(list);
  EvalSnippet("$_tmp_cmml_list=new Array();");
  // The element is looked up again for every child: the snippets run script code,
  // which could free the tree or add children meanwhile.
  for (size_t i = 0;; ++i) {
    TMarkupHandle* handle = MarkupHandleOf(NativeArg(receiver, 1));
    const TSGML::ChildList* children = handle ? handle->Element().Children() : nullptr;
    if (!children || i >= children->size()) break;
    MakeCMML((*children)[i].get());
    EvalSnippet("$_tmp_cmml_list.add($_tmp_cmml);");
  }
  AssignValue(NativeSelf(receiver), FindGlobal("$_tmp_cmml_list"));
}

// _n_parse(text): a new element tree read from the text, owned by the script until
// _n_free.
extern "C" void Parse(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const std::string text = TextArg(receiver, 1);
  std::unique_ptr<TSGML> root = AsRuntimeError([&] {
    size_t pos = 0;
    return ReadElement(text, pos);
  });
  StoreHost(NativeSelf(receiver), AdoptMarkupTree(std::move(root)));
}

// _n_toText(e): the element and its subtree as markup.
extern "C" void ToText(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  StoreString(NativeSelf(receiver), WriteElement(ElementArg(receiver), ""));
}

// _n_free(e): frees the tree a script made with _n_parse; other elements are left to
// their owners. A handle freed already is nothing to free.
extern "C" void Free(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  FreeMarkupTree(MarkupHandleOf(NativeArg(receiver, 1)));
}

constexpr natives::TNativeBinding kMarkupNatives[] = {
    {"_n_getTagName", &GetTagName},
    {"_n_getAttr", &GetAttr},
    {"_n_setAttr", &SetAttr},
    {"_n_setTagName", &SetTagName},
    {"_n_addSubItem", &AddSubItem},
    {"_n_getSubItems", &GetSubItems},
    {"_n_parse", &Parse},
    {"_n_toText", &ToText},
    {"_n_free", &Free},
};

}  // namespace

void WrapElement(TValue* dst, TSGML* element) {
  MakeCMML(element);
  AssignValue(dst, FindGlobal("$_tmp_cmml"));
}

std::span<const natives::TNativeBinding> MarkupNatives() {
  return kMarkupNatives;
}

void RegisterMarkupNatives() {
  natives::BindNatives(natives::KernelClass("classes.lang.CMML"), "classes.lang.CMML",
                       kMarkupNatives);
}

}  // namespace belno
