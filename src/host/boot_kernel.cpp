#include "host/boot_kernel.h"

#include <exception>
#include <vector>

#include "compiler/class_compiler.h"
#include "compiler/rtti.h"
#include "host/console.h"
#include "host/host_state.h"
#include "host/native_registry.h"
#include "host/startup.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/loader.h"
#include "resources/resource_list.h"
#include "storage/paths.h"
#include "vm/kernel_classes.h"
#include "vm/process.h"
#include "vm/script_runtime.h"

namespace belno {
namespace {

// The class record at `path`, or nullptr when the resource there is something else.
TRTTI* ClassAt(const char* path) {
  return dynamic_cast<TRTTI*>(ResourceRoot->FindPath(path));
}

void CollectClasses(TResource* r, std::vector<TRTTI*>& out) {
  if (auto* cls = dynamic_cast<TRTTI*>(r)) out.push_back(cls);
  if (auto* list = dynamic_cast<TResourceList*>(r))
    for (TResource* child : list->Children) CollectClasses(child, out);
}

void LoadKernelTree() {
  const std::string file = Host().programDir + "\\" + kKernelFile;
  TResource* root = nullptr;
  try {
    root = LoadResourceFile(file);
  } catch (const std::exception& e) {
    // A missing file has been named in a message box already.
    throw EKernelUnusable(SJ("カーネルを読み込めません:") + e.what());
  }
  if (!root) throw EKernelUnusable(file + SJ("にリソースがありません"));
  ResourceRoot = root;
  ObjectClass = ClassAt("classes.lang.Object");
  StringClass = ClassAt("classes.lang.String");
  ArrayClass = ClassAt("classes.lang.Array");
  GlobalValueList = dynamic_cast<TResourceList*>(ResourceRoot->FindPath("usrglobal"));
  if (!ObjectClass) throw EKernelUnusable(file + SJ("にクラスclasses.lang.Objectがありません"));
  // Without these the kernel is crippled but can still run what does not need them.
  if (!StringClass) platform::ShowMessageBox(file + SJ("にクラスclasses.lang.Stringがありません"));
  if (!ArrayClass) platform::ShowMessageBox(file + SJ("にクラスclasses.lang.Arrayがありません"));
  if (!GlobalValueList) {
    // Every "$" variable lives in this list: without it no global could exist at all.
    ConsolePrint(file + SJ("にリストusrglobalがないため、作成します"));
    auto* list = new TResourceList("usrglobal", "");
    ResourceRoot->AddChild(list);
    GlobalValueList = list;
  }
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

void BootKernel() {
  InstallCompiler();
  InstallScriptRuntime();

  ConsolePrint(std::string("Welcome to Belno System Ver ") + kVersionText);
  ConsolePrint("A player for class-based 2D game scripts");
  ConsolePrint("Runs the kernel class library, projects and pages");
  ConsolePrint("");
  ConsolePrint("Starting System..");

  ConsolePrint("Loading Enviroment Values");
  ResourceBaseDir = Host().programDir;

  ConsolePrint("Loading Modules..");  // modules load once the natives are bound

  ConsolePrint("Loading Kernel Resources..");
  LoadKernelTree();

  ConsolePrint("Compiling Kernel Resources..");
  CompileAllClasses(ResourceRoot);
  if (!ObjectClass->Compiled)
    throw EKernelUnusable(SJ("クラスclasses.lang.Objectがコンパイルできないため、起動できません"));

  ConsolePrint("Setting Native Interfaces..");
  RegisterAllNatives();
  BootProcess = nullptr;

  StartupHooks& hooks = GetStartupHooks();
  if (hooks.loadPatterns) hooks.loadPatterns();
  if (hooks.collectKernelFiles) hooks.collectKernelFiles();
  if (hooks.loadModules) hooks.loadModules(ResolvePath("kernel\\modules", Host().programDir));

  ConsolePrint("Ready");
}

}  // namespace belno
