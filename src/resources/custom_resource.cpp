#include "resources/custom_resource.h"

#include <memory>

#include "base/paths.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/loader.h"
#include "resources/sgml.h"
#include "vm/globals.h"
#include "vm/rtti.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

std::string ResolvedSrc(const TSGML& element, const std::string& baseDir) {
  std::string src = element.GetAttr("src");
  return src.empty() ? src : ResolvePath(src, baseDir);
}

TResource* MakeCustomResource(const TSGML& element, const std::string& baseDir, TRTTI* cls) {
  return new TCustomResource(element, baseDir, cls);
}

}  // namespace

TCustomResource::TCustomResource(const TSGML& element, const std::string& baseDir, TRTTI* cls)
    : TResource(element.GetAttr("name"), ResolvedSrc(element, baseDir)) {
  const std::string& tag = element.TagName();
  // The object is of the class under classes.customres that made the tag a custom
  // one: a short-name lookup could find another class of the same name ignoring case
  // ("page" would find the kernel's Page).
  if (!cls && ResourceRoot)
    cls = dynamic_cast<TRTTI*>(ResourceRoot->FindPath("classes.customres." + tag));
  if (tag == "Ranking" && !element.GetAttr("browserURL").empty()) {
    platform::ShowMessageBox(
        SJ("このページファイルはバージョンが古いため、ネットランキング機能が利用できません"));
  } else if (cls && cls->Compiled) {
    StoreObject(&ObjectValue, cls->NewInstance());
  }
  TInstance* object = Object();
  if (!object) {
    originalMarkup_ = WriteElement(element, "");
    return;
  }
  const TValue self = HostValue(this);
  SetFieldByName(object, "_generator", &self);
  if (const TSGML::ChildList* children = element.Children()) {
    for (const auto& child : *children) {
      if (child->TagName() != "resinst" || child->GetAttr("type") != "string") continue;
      if (TValue* field = FieldSlotByName(object, child->GetAttr("name")))
        StoreString(field, child->GetAttr("value"));
    }
  }
}

TInstance* TCustomResource::Object() const {
  return ValueToObject(&ObjectValue);
}

void TCustomResource::InitStep(TInitContext& ctx) {
  // Cleared first, so that an onInit that does not run cannot be read as the answer of
  // the resource asked before.
  if (TValue* answer = FindGlobal("$_tmp_val2")) StoreNull(answer);
  if (!SetGlobal("$_tmp_val1", &ObjectValue)) return;
  EvalSnippet("$_tmp_val2=$_tmp_val1.onInit();");
  const TValue zero = TValue::Int(0);
  SetGlobal("$_tmp_val1", &zero);
  const TValue* answer = FindGlobal("$_tmp_val2");
  switch (answer ? ValueToInt(answer) : 0) {
    case 0:
    case 1:
      ++ctx.Pending;
      break;
    case 2:
      ++ctx.Done;
      break;
    case 3:
      ++ctx.Failed;
      break;
    default:
      break;
  }
}

void TCustomResource::WriteMarkup(TStringList& lines, const std::string&) {
  TInstance* object = Object();
  if (!object) {
    if (!originalMarkup_.empty()) lines.push_back(originalMarkup_);
    return;
  }
  TRTTI* cls = object->Class();
  TSGML element(cls->Name);
  element.SetAttr("name", Name);
  element.SetAttr("src", Src.empty() ? Src : RelativePath(Src, ResourceBaseDir));
  // The stored fields are built as elements rather than read from a text, so that a
  // string holding a double quote or ">" is written escaped and reads back unchanged.
  const int32_t count = cls->InstanceFieldCount();
  for (int32_t i = 0; i < count; ++i) {
    const TInstance* str = ValueToObject(&object->Fields()[i]);
    const std::string* text = str ? StringText(str) : nullptr;
    if (!text) continue;
    auto item = std::make_unique<TSGML>("resinst");
    item->SetAttr("type", "string");
    item->SetAttr("name", cls->FieldNames.NameAt(i));
    item->SetAttr("value", *text);
    element.AddElement(std::move(item));
  }
  lines.push_back(WriteElement(element, ""));
}

void InstallCustomResources() {
  LoaderHooks().customResource = &MakeCustomResource;
}

}  // namespace belno
