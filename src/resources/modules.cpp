/*
 * Loads native module libraries and hangs module directories into the resource tree. After
 * InstallModules, each "module" element in a linked file becomes a TModuleRes that opens its
 * shared object when made. LoadModules links every module file and compiles the classes;
 * InitModules must follow, calling each library's initModule.
 */
#include "resources/modules.h"

#include <dlfcn.h>

#include "base/console.h"
#include "base/paths.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "resources/compile_tree.h"
#include "resources/loader.h"
#include "storage/directory.h"
#include "vm/native.h"

namespace belno {
namespace {

// The entry point a module library exports.
extern "C" {
typedef void (*InitModuleProc)(const TModuleInterface* table);
}

TResource* MakeModule(const TSGML&, const std::string&, std::string name, std::string src) {
  return new TModuleRes(std::move(name), std::move(src));
}

// Calls every loaded library's "initModule" once.
class TModuleInitializer : public TResourceIterator {
 public:
  void Visit(TResource* resource) override {
    auto* module = dynamic_cast<TModuleRes*>(resource);
    if (!module || module->Src.empty()) return;
    // A failed dlopen in the constructor leaves Handle empty and LoadError set.
    if (!module->Handle) {
      ReportError(platform::ShownPath(module->Src) + SJ(": モジュールを読み込めません (") +
                      module->LoadError + ")",
                  nullptr, true);
      return;
    }
    // Clears any pending dlerror left over from earlier calls before dlsym runs.
    dlerror();
    auto init = reinterpret_cast<InitModuleProc>(dlsym(module->Handle, "initModule"));
    if (!init) {
      ReportError(platform::ShownPath(module->Src) + SJ(": initModuleがありません"), nullptr, true);
      return;
    }
    init(&ModuleInterface());
  }
};

}  // namespace

TModuleRes::TModuleRes(std::string name, std::string src)
    : TResource(std::move(name), std::move(src)) {
  // A module element without "src" loads no library.
  if (Src.empty()) return;
  const std::string file = platform::ToPosixPath(Src);
  // RTLD_NOW makes unresolved symbols fail here rather than at first call; RTLD_LOCAL keeps one
  // module's symbols from resolving another's.
  Handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    const char* why = dlerror();
    LoadError = why ? platform::Utf8ToSjis(why) : std::string();
  }
}

void LoadModules(const std::string& modulesDir) {
  const std::string dir =
      modulesDir.empty() ? ResolvePath("kernel\\modules", ProgramDir()) : modulesDir;
  if (!ResourceRoot || dir.empty()) return;
  TDirectory listing(dir + "\\*");
  for (const std::string& name : listing.Directories()) {
    // A directory "foo" gives dir\foo\foo.belnores, linked at "modules.foo".
    const std::string file = dir + "\\" + name + "\\" + name + ".belnores";
    if (platform::FileExists(file)) CreateResourceAt(file, "modules." + name, rkLink);
  }
  // Every class that can compile does; one that cannot is reported and the others, and
  // start-up, go on.
  if (TResource* modules = ResourceRoot->FindChild("modules")) CompileAllClasses(modules);
}

void InitModules() {
  TResource* modules = ResourceRoot ? ResourceRoot->FindChild("modules") : nullptr;
  if (!modules) return;
  TModuleInitializer initializer;
  modules->Accept(initializer);
}

void InstallModules() {
  RegisterResourceTag("module", &MakeModule);
}

}  // namespace belno
