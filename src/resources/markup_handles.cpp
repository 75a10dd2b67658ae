#include "resources/markup_handles.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace belno {
namespace {

std::unordered_map<const TSGML*, TMarkupHandle*>& HandlesByElement() {
  static std::unordered_map<const TSGML*, TMarkupHandle*> handles;
  return handles;
}

std::unordered_set<const THostObject*>& LiveHandles() {
  static std::unordered_set<const THostObject*> live;
  return live;
}

void CollectElements(const TSGML* element, std::vector<const TSGML*>& out) {
  out.push_back(element);
  if (const TSGML::ChildList* children = element->Children())
    for (const auto& child : *children) CollectElements(child.get(), out);
}

}  // namespace

TMarkupHandle* MarkupHandleFor(TSGML* element) {
  if (!element) return nullptr;
  auto& handles = HandlesByElement();
  if (auto it = handles.find(element); it != handles.end()) return it->second;
  auto* handle = new TMarkupHandle(element);
  handles.emplace(element, handle);
  LiveHandles().insert(handle);
  return handle;
}

TMarkupHandle* AdoptMarkupTree(std::unique_ptr<TSGML> root) {
  if (!root) return nullptr;
  TMarkupHandle* handle = MarkupHandleFor(root.get());
  handle->owned_ = std::move(root);
  return handle;
}

void FreeMarkupTree(TMarkupHandle* handle) {
  if (!handle || !handle->owned_) return;
  auto& handles = HandlesByElement();
  std::vector<const TSGML*> elements;
  CollectElements(handle->element_, elements);
  std::unique_ptr<TSGML> tree = std::move(handle->owned_);
  for (const TSGML* element : elements) {
    auto it = handles.find(element);
    if (it == handles.end()) continue;
    LiveHandles().erase(it->second);
    delete it->second;
    handles.erase(it);
  }
}

TMarkupHandle* MarkupHandleOf(const TValue* v) {
  if (!v || v->tag != vkHost) return nullptr;
  THostObject* host = HostOf(*v);
  return LiveHandles().count(host) ? static_cast<TMarkupHandle*>(host) : nullptr;
}

size_t LiveMarkupHandleCount() {
  return HandlesByElement().size();
}

}  // namespace belno
