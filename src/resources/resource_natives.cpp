#include "resources/resource_natives.h"

#include <exception>

#include "vm/resource.h"
#include "vm/value_ops.h"

namespace belno {

void NativeGetResource(TValue* result, const std::string& path) {
  TResource* resource = ResourceRoot ? ResourceRoot->FindPath(path) : nullptr;
  if (!resource) {
    StoreInt(result, 0);
    return;
  }
  // A copy first: the wrapper's slot must not be released by storing over `result`.
  TValue wrapper = *resource->ScriptObject();
  AssignValue(result, &wrapper);
}

int32_t NativeInitResource(const std::string& path) {
  TResource* resource = ResourceRoot ? ResourceRoot->FindPath(path) : nullptr;
  if (!resource) return 1;
  try {
    resource->Initialize();
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

}  // namespace belno
