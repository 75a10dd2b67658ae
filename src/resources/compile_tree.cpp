#include "resources/compile_tree.h"

#include <string>
#include <vector>

#include "base/console.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/resource_list.h"
#include "vm/rtti.h"

namespace belno {
namespace {

void CollectClasses(TResource* r, std::vector<TRTTI*>& out) {
  if (auto* cls = dynamic_cast<TRTTI*>(r)) out.push_back(cls);
  if (auto* list = dynamic_cast<TResourceList*>(r))
    for (TResource* child : list->Children) CollectClasses(child, out);
}

}  // namespace

int CompileAllClasses(TResource* root) {
  try {
    root->Initialize();
    return 0;
  } catch (const EResourceError& e) {
    // A failed class has been reported by its compilation; a loop of superclasses has not.
    if (std::string(e.what()) != SJ("初期化に失敗しました")) platform::ShowMessageBox(e.what());
  }
  // One failure ends Initialize after its pass: go on with the classes that can still
  // compile, without compiling (and reporting) the failed ones again.
  std::vector<TRTTI*> classes;
  CollectClasses(root, classes);
  for (bool progress = true; progress;) {
    progress = false;
    for (TRTTI* cls : classes) {
      if (cls->Compiled || cls->CompileFailed) continue;
      TInitContext ctx;
      cls->InitStep(ctx);
      if (cls->Compiled) progress = true;
    }
  }
  int left = 0;
  for (TRTTI* cls : classes) {
    if (cls->Compiled) continue;
    ++left;
    if (!cls->CompileFailed)
      ConsolePrint(SJ("クラス") + cls->Name +
                   SJ("はスーパークラスがコンパイルできないため、コンパイルされていません"));
  }
  return left;
}

}  // namespace belno
