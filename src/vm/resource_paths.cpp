/*
 * Splits dotted resource paths at their last dot, and builds a resource's path by walking its
 * Parent links upward.
 */
#include "vm/resource_paths.h"

#include <vector>

#include "vm/resource.h"

namespace belno {
std::string ParentPath(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(0, dot));
}

std::string LastComponent(std::string_view path) {
  size_t dot = path.rfind('.');
  return std::string(dot == std::string_view::npos ? path : path.substr(dot + 1));
}

std::string FullPath(const TResource* resource) {
  if (!resource) return std::string();
  if (!resource->Parent) return resource->Name;
  std::vector<const TResource*> chain;
  // The loop stops at the node that has no parent, so that top node's name is left out. For
  // example, root, then usr, then classes gives "usr.classes".
  for (const TResource* r = resource; r->Parent; r = r->Parent) chain.push_back(r);
  std::string path;
  for (size_t i = chain.size(); i-- > 0;) {
    // The first name gets no dot. Every later name gets one, even when an earlier name is empty.
    if (!path.empty() || i + 1 != chain.size()) path += '.';
    path += chain[i]->Name;
  }
  return path;
}

}  // namespace belno
