/*
 * Implements the base node of the resource tree: virtual operations that do nothing or return
 * nullptr unless a derived kind overrides them, dotted path lookup, lazy creation of the
 * script-side wrapper, and destruction in two phases. Shared state is the root, the global-value
 * list, the base directory and the hooks that the tree code installs. At the root, FindPath falls
 * back from children to class aliases, and then to globals named with "$", which it creates on
 * demand. DestroyResource must run BeforeDestroy before anything is detached or deleted.
 */
#include "vm/resource.h"

#include <exception>

#include "base/console.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "platform/text.h"
#include "vm/alias.h"
#include "vm/collector_hooks.h"
#include "vm/global_value.h"
#include "vm/globals.h"
#include "vm/host_registry.h"
#include "vm/rtti.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno {

TResource* ResourceRoot = nullptr;
TResource* GlobalValueList = nullptr;
std::string ResourceBaseDir;

TResourceTreeHooks& ResourceTreeHooks() {
  static TResourceTreeHooks hooks;
  return hooks;
}

TResource* ResourceOf(const THostObject* host) {
  return dynamic_cast<TResource*>(LiveHostObject(host));
}

TResource* ResourceOf(const TValue* v) {
  return v && v->tag == vkHost ? ResourceOf(HostOf(*v)) : nullptr;
}

TResource::TResource(std::string name, std::string src)
    : Src(std::move(src)), Name(std::move(name)) {}

TResource::~TResource() {
  WithdrawHost(this);
  if (ResourceRoot == this) ResourceRoot = nullptr;
  if (GlobalValueList == this) GlobalValueList = nullptr;
  // Normally BeforeDestroy has let go of the wrapper; a resource deleted directly must
  // not keep it referenced.
  if (ObjectValue.tag == vkObject) {
    // A destructor must not let an exception escape, so a failing release is swallowed here.
    try {
      ValueRelease(&ObjectValue);
    } catch (const std::exception&) {
    }
  }
}

std::unique_ptr<TIterator> TResource::CreateIterator() {
  return nullptr;
}
void TResource::AddChild(TResource*) {}
TResource* TResource::FindChild(std::string_view) {
  return nullptr;
}
TValue* TResource::ValueRef() {
  return nullptr;
}

// The resource is handed to the script through the global $_1, and the snippet leaves the new
// wrapper in $_2. If either step fails, the still-null ObjectValue is returned, and the next call
// tries again.
TValue* TResource::ScriptObject() {
  if (ObjectValue.tag == vkObject) return &ObjectValue;
  TValue self = HostValue(this);
  if (!SetGlobal("$_1", &self)) return &ObjectValue;
  // Cleared first: a wrapper that could not be made must not be taken from an earlier run.
  if (TValue* result = FindGlobal("$_2")) StoreNull(result);
  EvalSnippet("$_2=new BuiltInResource($_1);");
  TValue* result = FindGlobal("$_2");
  if (result && result->tag == vkObject) AssignValue(&ObjectValue, result);
  return &ObjectValue;
}

// Resolution goes one component at a time. For "a.b.c", child "a" is found, and then "b.c" is
// resolved from it.
TResource* TResource::FindPath(std::string_view path) {
  if (path.empty()) return this;
  size_t dot = path.find('.');
  TResource* child = FindChild(path.substr(0, dot));
  if (dot != std::string_view::npos) return child ? child->FindPath(path.substr(dot + 1)) : nullptr;
  // Only a single-component name at the root that matches no child reaches the alias and global
  // fallbacks below.
  if (this != ResourceRoot || child) return child;
  if (TRTTI* cls = Aliases().Get(path)) return cls;
  if (path[0] != '$' || !GlobalValueList) return nullptr;
  if (TResource* global = GlobalValueList->FindChild(path)) return global;
  // Made directly rather than from markup text, so that any name (even one holding a
  // double quote or "%") comes back as exactly this global next time.
  auto* global = new TGlobalValue(std::string(path), "", "");
  GlobalValueList->AddChild(global);
  // AddChild may refuse the node, and the base version does nothing. A global that did not end up
  // in the list would leak, so it is deleted here.
  if (global->Parent != GlobalValueList) {
    delete global;
    return nullptr;
  }
  return global;
}

void TResource::RemoveChild(TResource*) {}

// Each pass recounts Done from scratch. If it stays the same while work is still pending, no pass
// can make progress. For example, pass one gives Done=3 and Pending=2, then pass two gives Done=3
// again, so a cycle is reported. Because last starts at -1, the first pass can never match it.
bool TResource::Initialize() {
  int32_t last = -1;
  for (;;) {
    TInitContext ctx;
    InitStep(ctx);
    if (ctx.Failed > 0) {
      ConsolePrint(SJ("初期化に失敗しました"));
      throw EResourceError(SJ("初期化に失敗しました"));
    }
    if (ctx.Done == last) throw EResourceError(SJ("循環参照があります"));
    if (ctx.Pending == 0) return true;
    last = ctx.Done;
  }
}

void TResource::InitStep(TInitContext&) {}

void TResource::CommonSrcDir(std::string& dir) {
  if (!Src.empty()) dir = CommonDir(dir, ParentDir(Src));
}

void TResource::Relocate(const std::string&, const std::string&) {}
void TResource::WriteMarkup(TStringList&, const std::string&) {}

void TResource::ForgetObjects() {
  if (ObjectValue.tag == vkObject || ObjectValue.tag == vkHost) ObjectValue = TValue::Null();
}

void TResource::Attached(TResource*) {}
void TResource::MarkObjects() {
  MarkValue(&ObjectValue);
}
void TResource::Sweep() {}
void TResource::ListPaths(TStringList& lines, const std::string& prefix) {
  lines.push_back(prefix);
}
void TResource::Accept(TResourceIterator& visitor) {
  visitor.Visit(this);
}

// The copy is written with no indent and read back against ResourceBaseDir.
TResource* TResource::Clone() {
  TStringList lines;
  WriteMarkup(lines, "");
  TResourceTreeHooks& tree = ResourceTreeHooks();
  return tree.loadMarkup ? tree.loadMarkup(JoinLines(lines), ResourceBaseDir) : nullptr;
}

// Storing an integer changes the tag away from vkObject, so the destructor does not release the
// wrapper a second time.
void TResource::BeforeDestroy() {
  if (ObjectValue.tag != vkObject) return;
  if (SetGlobal("$_1", &ObjectValue)) EvalSnippet("$_1.onDestroy();");
  StoreInt(&ObjectValue, 0);
}

void DestroyResource(TResource* resource) {
  if (!resource) return;
  // BeforeDestroy may throw. Because it runs first, a refused destruction leaves the resource
  // still attached and alive.
  resource->BeforeDestroy();
  TResourceTreeHooks& tree = ResourceTreeHooks();
  if (resource->Parent && tree.detachFromParent) tree.detachFromParent(resource);
  delete resource;
}

}  // namespace belno
