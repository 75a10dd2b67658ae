/*
 * Keeps one handle per markup element in a map keyed by the element's address, so an element
 * always yields the same handle and a script's reference can be checked against live entries.
 * AdoptMarkupTree marks a root's handle as the tree's owner; FreeMarkupTree walks that tree and
 * deletes the handle of each element.
 */
#include "resources/markup_handles.h"

#include <unordered_map>
#include <vector>

#include "vm/host_registry.h"

namespace belno {
namespace {

std::unordered_map<const TSGML*, TMarkupHandle*>& HandlesByElement() {
  static std::unordered_map<const TSGML*, TMarkupHandle*> handles;
  return handles;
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
  // The tree moves out before the loop because the loop deletes the owning handle too; it is
  // destroyed on return, after the handles of its elements are gone.
  std::unique_ptr<TSGML> tree = std::move(handle->owned_);
  for (const TSGML* element : elements) {
    auto it = handles.find(element);
    // Elements never handed to a script have no handle.
    if (it == handles.end()) continue;
    delete it->second;
    handles.erase(it);
  }
}

TMarkupHandle* MarkupHandleOf(const TValue* v) {
  return LiveHost<TMarkupHandle>(v);
}

size_t LiveMarkupHandleCount() {
  return HandlesByElement().size();
}

}  // namespace belno
