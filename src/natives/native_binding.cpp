#include "natives/native_binding.h"

#include <string>

#include "compiler/rtti.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/resource.h"

namespace belno::natives {

TRTTI* KernelClass(std::string_view path) {
  if (!ResourceRoot || path.empty() || path[0] == '$') return nullptr;
  return dynamic_cast<TRTTI*>(ResourceRoot->FindPath(path));
}

void BindNatives(TRTTI* cls, std::string_view className, std::span<const TNativeBinding> table) {
  if (!cls) {
    platform::ShowMessageBox(SJ("クラス") + std::string(className) + SJ("は未定義です"));
    return;
  }
  for (const TNativeBinding& b : table) RegisterNative(cls, b.name, b.proc);
}

}  // namespace belno::natives
