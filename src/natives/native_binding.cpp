/*
 * Finds kernel classes under the resource root and registers tables of native procedures on them
 * by name.
 */
#include "natives/native_binding.h"

#include <string>

#include "vm/resource.h"
#include "vm/rtti.h"

namespace belno::natives {

TRTTI* KernelClass(std::string_view path) {
  // An empty path, a path starting with '$' or a missing root gives nullptr.
  if (!ResourceRoot || path.empty() || path[0] == '$') return nullptr;
  return dynamic_cast<TRTTI*>(ResourceRoot->FindPath(path));
}

void BindNatives(TRTTI* cls, std::string_view className, std::span<const TNativeBinding> table) {
  // A class the kernel library lacks simply gets no natives.
  (void)className;
  if (!cls) return;
  // A duplicate name is registered again in table order.
  for (const TNativeBinding& b : table) RegisterNative(cls, b.name, b.proc);
}

void BindNatives(std::string_view classPath, std::initializer_list<TNativeBinding> table) {
  // The initializer list lives only for this call, so the span over it must not be kept.
  BindNatives(KernelClass(classPath), classPath, std::span(table.begin(), table.size()));
}

}  // namespace belno::natives
