#include "resources/resource_list.h"

#include <algorithm>

#include "platform/text_case.h"
#include "resources/loader.h"
#include "vm/collector.h"
#include "vm/global_value.h"

namespace belno {

void InstallResourceTreeHooks() {
  TResourceTreeHooks& tree = ResourceTreeHooks();
  tree.loadMarkup = [](const std::string& text, const std::string& baseDir) {
    return LoadResourceText(text, baseDir);
  };
  tree.detachFromParent = [](TResource* child) {
    if (auto* list = dynamic_cast<TResourceList*>(child->Parent)) list->Detach(child);
  };
}

namespace {
// Every program holding a list holds this file: the node class can reach the tree from
// the start, before anything installs the resource kinds.
[[maybe_unused]] const bool treeHooksInstalled = (InstallResourceTreeHooks(), true);
}  // namespace

TResourceList::~TResourceList() {
  // Normally BeforeDestroy has destroyed the children; a list deleted directly still
  // frees them.
  std::vector<TResource*> children;
  children.swap(Children);
  for (TResource* child : children) {
    child->Parent = nullptr;
    delete child;
  }
}

std::unique_ptr<TIterator> TResourceList::CreateIterator() {
  return std::make_unique<TResListIterator>(this);
}

void TResourceList::AddChild(TResource* child) {
  if (!child || child == this) return;
  if (child->Parent == this && std::find(Children.begin(), Children.end(), child) != Children.end())
    return;
  // A resource belongs to one list at a time.
  if (auto* old = dynamic_cast<TResourceList*>(child->Parent)) old->Detach(child);
  Children.push_back(child);
  child->Parent = this;
  child->Attached(this);
}

TResource* TResourceList::FindChild(std::string_view name) {
  for (TResource* child : Children)
    if (platform::SameTextAscii(child->Name, name)) return child;
  return nullptr;
}

bool TResourceList::Detach(TResource* child) {
  auto it = std::find(Children.begin(), Children.end(), child);
  if (it == Children.end()) return false;
  Children.erase(it);
  child->Parent = nullptr;
  return true;
}

void TResourceList::RemoveChild(TResource* child) {
  if (std::find(Children.begin(), Children.end(), child) == Children.end()) return;
  DestroyResource(child);
}

// The operations below run script code (initial values, destructors) that may change the
// list: each walks by index and re-reads the size.

void TResourceList::InitStep(TInitContext& ctx) {
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->InitStep(ctx);
}

void TResourceList::CommonSrcDir(std::string& dir) {
  TResource::CommonSrcDir(dir);
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->CommonSrcDir(dir);
}

void TResourceList::Relocate(const std::string& fromDir, const std::string& toDir) {
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->Relocate(fromDir, toDir);
}

void TResourceList::WriteMarkup(TStringList& lines, const std::string& indent) {
  lines.push_back(indent + "<resourcelist name=\"" + MarkupValue(Name) + "\">");
  const std::string inner = indent + " ";
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->WriteMarkup(lines, inner);
  lines.push_back(indent + "</resourcelist>");
}

void TResourceList::ForgetObjects() {
  // The instances of every class below are destroyed together at the end.
  ForgetTogether([this] {
    TResource::ForgetObjects();
    for (size_t i = 0; i < Children.size(); ++i) Children[i]->ForgetObjects();
  });
}

void TResourceList::MarkObjects() {
  TResource::MarkObjects();
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->MarkObjects();
}

void TResourceList::Sweep() {
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->Sweep();
}

void TResourceList::ListPaths(TStringList& lines, const std::string& prefix) {
  lines.push_back(prefix.empty() ? "<root>" : prefix);
  for (size_t i = 0; i < Children.size(); ++i) {
    TResource* child = Children[i];
    child->ListPaths(lines, prefix.empty() ? child->Name : prefix + "." + child->Name);
  }
}

void TResourceList::Accept(TResourceIterator& visitor) {
  TResource::Accept(visitor);
  for (size_t i = 0; i < Children.size(); ++i) Children[i]->Accept(visitor);
}

void TResourceList::BeforeDestroy() {
  // A child that refuses (a class with live objects) stops here and stays, with the
  // children after it and the list itself.
  while (!Children.empty()) DestroyResource(Children.front());
  TResource::BeforeDestroy();
}

bool TResListIterator::HasNext() {
  return static_cast<size_t>(index_) < list_->Children.size();
}

TResource* TResListIterator::Next() {
  if (!HasNext()) return nullptr;
  return list_->Children[static_cast<size_t>(index_++)];
}

void TResListIterator::Remove() {
  if (index_ <= 0 || static_cast<size_t>(index_) > list_->Children.size()) return;
  --index_;
  list_->RemoveChild(list_->Children[static_cast<size_t>(index_)]);
}

}  // namespace belno
