/*
 * Builds resources from markup elements and files, and attaches, detaches, saves and merges them
 * in the resource tree. CreateResource dispatches on the tag: built-in tags first, then factories
 * from RegisterResourceTag, then the custom-resource hook for tags naming a class under
 * classes.customres. LoadResourceFile parses a file and resolves its links relative to that file,
 * keeping a stack of open files to reject a link cycle. CreateResourceAt makes a fresh resource of
 * one kind, writes a starter file when needed and hangs it at a path through AttachAt.
 */
#include "resources/loader.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/time_analyzer.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "resources/sgml.h"
#include "vm/global_value.h"
#include "vm/resource_paths.h"
#include "vm/rtti.h"

namespace belno {

TLoaderHooks& LoaderHooks() {
  // One hook table, made on first use and shared by every caller.
  static TLoaderHooks hooks;
  return hooks;
}

namespace {

std::map<std::string, ResourceFactory, std::less<>>& TagFactories() {
  // std::less<> lets find take a string_view tag without building a string.
  static std::map<std::string, ResourceFactory, std::less<>> factories;
  return factories;
}

// The files being read by LoadResourceFile, outermost first: a link back to one of them
// would never end.
std::vector<std::string>& FilesBeingLoaded() {
  static std::vector<std::string> files;
  return files;
}

// Deletes a partly built resource when its construction raises.
struct ResourceGuard {
  TResource* resource;
  ~ResourceGuard() { delete resource; }
  // After Release the destructor deletes nothing, so ownership passes to the caller.
  TResource* Release() { return std::exchange(resource, nullptr); }
};

TResource* CreateList(const TSGML& element, const std::string& baseDir, std::string name,
                      std::string src) {
  ResourceGuard list{new TResourceList(std::move(name), std::move(src))};
  if (const TSGML::ChildList* children = element.Children()) {
    for (const auto& child : *children)
      if (TResource* r = CreateResource(*child, baseDir)) list.resource->AddChild(r);
  }
  return list.Release();
}

}  // namespace

void RegisterResourceTag(std::string_view tag, ResourceFactory factory) {
  auto& factories = TagFactories();
  // A null factory unregisters the tag and a new one replaces any earlier one. Built-in tags are
  // tested in CreateResource before this map, so a factory for them is never reached.
  if (factory) {
    factories.insert_or_assign(std::string(tag), factory);
  } else if (auto it = factories.find(tag); it != factories.end()) {
    factories.erase(it);
  }
}

TResource* CreateResource(const TSGML& element, const std::string& baseDir) {
  const std::string& tag = element.TagName();
  std::string name = element.GetAttr("name");
  std::string src = element.GetAttr("src");
  // A relative src is resolved against the directory of the text being read.
  if (!src.empty()) src = ResolvePath(src, baseDir);

  if (tag == "resourcelist" || tag == "classlist")
    return CreateList(element, baseDir, std::move(name), std::move(src));
  if (tag == "class") return new TRTTI(std::move(name), std::move(src));
  if (tag == "globalvalue")
    return new TGlobalValue(std::move(name), std::move(src), element.GetAttr("value"));
  if (tag == "param") return new TfParam(std::move(name), std::move(src), element.GetAttr("value"));
  if (tag == "link") return LoadResourceFile(src);
  auto& factories = TagFactories();
  if (auto it = factories.find(tag); it != factories.end())
    return it->second(element, baseDir, std::move(name), std::move(src));
  // Needs both the hook and a tree: the tag "Page" becomes a custom resource only when
  // classes.customres.Page is a class.
  if (LoaderHooks().customResource && ResourceRoot) {
    if (auto* cls = dynamic_cast<TRTTI*>(ResourceRoot->FindPath("classes.customres." + tag)))
      return LoaderHooks().customResource(element, baseDir, cls);
  }
  // An unknown tag is reported and yields nullptr, which CreateList skips.
  platform::ShowMessageBox(tag + SJ("は不正なタグ名です"));
  return nullptr;
}

TResource* LoadResourceText(std::string_view text, const std::string& baseDir) {
  size_t pos = 0;
  // Only the first element of the text is read.
  std::unique_ptr<TSGML> element = ReadElementFast(text, pos);
  if (!element) return nullptr;
  return CreateResource(*element, baseDir.empty() ? ResourceBaseDir : baseDir);
}

TResource* LoadResourceFile(const std::string& path) {
  const std::string file = ResolvePath(path, ResourceBaseDir);
  std::vector<std::string>& loading = FilesBeingLoaded();
  // Checked before reading: with a.xml linking b.xml linking a.xml, the stack is [a, b] when a
  // comes again, and loading throws.
  for (const std::string& outer : loading)
    if (!file.empty() && SamePath(outer, file))
      throw EResourceError(platform::ShownPath(file) + SJ("が自分自身をリンクしています"));
  const std::string text = ReadTextFile(file);
  // Pushed only for the parse and popped on every way out, so a throw leaves the stack as it was;
  // links inside resolve against this file's directory.
  loading.push_back(file);
  TResource* resource;
  try {
    resource = LoadResourceText(text, ParentDir(file));
  } catch (...) {
    loading.pop_back();
    throw;
  }
  loading.pop_back();
  // The resource keeps the file, so SaveResourceAt writes back to it.
  if (resource) resource->Src = file;
  return resource;
}

TResource* CreateResourceAt(const std::string& file, const std::string& path, int kind) {
  const std::string last = LastComponent(path);
  // The template elements are built directly, so that a name or file name holding a
  // double quote or "%" is taken exactly as given.
  TSGML element;
  switch (kind) {
    case rkList:
      element.SetTagName("resourcelist");
      element.SetAttr("name", last);
      break;
    case rkGlobalValue:
      element.SetTagName("globalvalue");
      element.SetAttr("name", last);
      element.SetAttr("value", "0");
      break;
    case rkClass:
      element.SetTagName("class");
      element.SetAttr("src", file);
      // A class or link file is written only when absent; an existing file is used as it is.
      if (!platform::FileExists(file))
        platform::WriteWholeFile(file, JoinLines({"extends classes.lang.Object;"}));
      break;
    case rkLink:
      element.SetTagName("link");
      element.SetAttr("src", file);
      if (!platform::FileExists(file))
        platform::WriteWholeFile(
            file,
            JoinLines({"<resourcelist name=\"" + MarkupValue(last) + "\">", "</resourcelist>"}));
      break;
    default:
      return nullptr;
  }
  TResource* resource;
  {
    ProfileScope checkpoint(Profiler(), 66);
    resource = CreateResource(element, ResourceBaseDir);
  }
  if (!resource) return nullptr;
  // Name and file are set afterwards because list and global-value elements carry no src.
  resource->Name = last;
  resource->Src = file;
  if (!AttachAt(path, resource)) {
    // Attached nowhere: nothing would ever free it.
    DestroyResource(resource);
    return nullptr;
  }
  return resource;
}

bool AttachAt(const std::string& path, TResource* resource) {
  if (!resource || !ResourceRoot) return false;
  // The name comes from the path before attaching. The Parent check tells whether AddChild
  // actually took the resource.
  resource->Name = LastComponent(path);
  TResource* parent = ResourceRoot->FindPath(ParentPath(path));
  if (!parent) return false;
  parent->AddChild(resource);
  return resource->Parent == parent;
}

void DetachAt(const std::string& path) {
  if (!ResourceRoot) return;
  TResource* parent = ResourceRoot->FindPath(ParentPath(path));
  if (!parent) return;
  // The child by name: a path lookup at the root would create a "$" global only to
  // find it is not the root's child.
  if (TResource* target = parent->FindChild(LastComponent(path))) parent->RemoveChild(target);
}

void SaveResourceAt(const std::string& path) {
  if (!ResourceRoot) return;
  TResource* resource = ResourceRoot->FindPath(path);
  if (!resource) return;
  // Without a file there is nowhere to write, so the user is told instead.
  if (resource->Src.empty()) {
    platform::ShowMessageBox(path + SJ("は保存できません"));
    return;
  }
  TStringList lines;
  resource->WriteMarkup(lines, "");
  // A failed write throws instead of showing a message.
  if (!platform::WriteWholeFile(resource->Src, JoinLines(lines)))
    throw EResourceError("Cannot create file \"" + platform::ShownPath(resource->Src) + "\"");
}

bool MergeMissing(TResource* target, TResource* source) {
  auto* from = dynamic_cast<TResourceList*>(source);
  if (!target || !from) return false;
  bool added = false;
  // Clones are made from a copy of the list: cloning runs no script code, but a target
  // that is the source itself must not see its own new children.
  const std::vector<TResource*> children = from->Children;
  for (TResource* child : children) {
    // Only children whose names the target lacks are cloned. A clone the target refuses is
    // destroyed, and the result says whether anything was added.
    if (target->FindChild(child->Name)) continue;
    TResource* copy = child->Clone();
    if (!copy) continue;
    target->AddChild(copy);
    if (copy->Parent != target) {
      DestroyResource(copy);
      continue;
    }
    added = true;
  }
  return added;
}

}  // namespace belno
