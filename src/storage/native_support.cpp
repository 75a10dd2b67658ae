#include "storage/native_support.h"

#include <string>

#include "vm/rtti.h"
#include "platform/text.h"
#include "vm/resource.h"

namespace belno::storage {

void BindNatives(std::string_view classPath, std::initializer_list<TNativeEntry> natives) {
  if (!ResourceRoot) return;
  auto* cls = dynamic_cast<TRTTI*>(ResourceRoot->FindPath(classPath));
  if (!cls) return;
  for (const TNativeEntry& n : natives) RegisterNative(cls, n.name, n.proc);
}

void RaiseInvalidHandle(const char* what) {
  throw ERuntimeError(std::string(what) + SJ(":無効なハンドルです"));
}

}  // namespace belno::storage
