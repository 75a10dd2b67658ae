#include "host/boot_kernel.h"

#include <exception>
#include <vector>

#include "base/console.h"
#include "base/host_state.h"
#include "base/paths.h"
#include "compiler/class_compiler.h"
#include "compiler/script_runtime.h"
#include "host/game_loop_host.h"
#include "host/native_registry.h"
#include "host/startup.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/compile_tree.h"
#include "resources/loader.h"
#include "resources/resource_list.h"
#include "vm/collector.h"
#include "vm/kernel_classes.h"
#include "vm/process.h"
#include "vm/rtti.h"

namespace belno {
namespace {

// The class record at `path`, or nullptr when the resource there is something else.
TRTTI* ClassAt(const char* path) {
  return dynamic_cast<TRTTI*>(ResourceRoot->FindPath(path));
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
  if (!root) throw EKernelUnusable(platform::ShownPath(file) + SJ("にリソースがありません"));
  ResourceRoot = root;
  ObjectClass = ClassAt("classes.lang.Object");
  StringClass = ClassAt("classes.lang.String");
  ArrayClass = ClassAt("classes.lang.Array");
  GlobalValueList = dynamic_cast<TResourceList*>(ResourceRoot->FindPath("usrglobal"));
  if (!ObjectClass)
    throw EKernelUnusable(platform::ShownPath(file) +
                          SJ("にクラスclasses.lang.Objectがありません"));
  // Without these the kernel is crippled but can still run what does not need them.
  if (!StringClass)
    platform::ShowMessageBox(platform::ShownPath(file) +
                             SJ("にクラスclasses.lang.Stringがありません"));
  if (!ArrayClass)
    platform::ShowMessageBox(platform::ShownPath(file) +
                             SJ("にクラスclasses.lang.Arrayがありません"));
  if (!GlobalValueList) {
    // Every "$" variable lives in this list: without it no global could exist at all.
    ConsolePrint(platform::ShownPath(file) + SJ("にリストusrglobalがないため、作成します"));
    auto* list = new TResourceList("usrglobal", "");
    ResourceRoot->AddChild(list);
    GlobalValueList = list;
  }
}

}  // namespace

void BootKernel() {
  InstallCompiler();
  InstallScriptRuntime();
  // After every pass the debugger window's caption shows the collector's statistics.
  GameLoopHooks().gcStatistics = &GCStatistics;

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

  TStartupHooks& hooks = StartupHooks();
  if (hooks.loadPatterns) hooks.loadPatterns();
  if (hooks.collectKernelFiles) hooks.collectKernelFiles();
  if (hooks.loadModules) hooks.loadModules(ResolvePath("kernel\\modules", Host().programDir));

  ConsolePrint("Ready");
}

}  // namespace belno
