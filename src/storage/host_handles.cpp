#include "storage/host_handles.h"

#include <unordered_set>

namespace belno::storage {
namespace {

std::unordered_set<const THostObject*>& LiveHandles() {
  static std::unordered_set<const THostObject*> live;
  return live;
}

}  // namespace

namespace detail {
void AddLiveHandle(const THostObject* handle) {
  LiveHandles().insert(handle);
}
void RemoveLiveHandle(const THostObject* handle) {
  LiveHandles().erase(handle);
}
bool IsLiveHandle(const THostObject* handle) {
  return LiveHandles().count(handle) != 0;
}
}  // namespace detail

size_t LiveHandleCount() {
  return LiveHandles().size();
}

}  // namespace belno::storage
