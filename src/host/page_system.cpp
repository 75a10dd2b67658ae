#include "host/page_system.h"

#include "base/console.h"
#include "base/host_state.h"
#include "base/paths.h"
#include "host/game_loop_host.h"
#include "host/startup.h"
#include "natives/kernel_object_natives.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/generator.h"
#include "resources/modules.h"
#include "resources/page_file_enum.h"
#include "resources/page_hooks.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "resources/resource_kinds.h"
#include "resources/resource_list.h"
#include "vm/collector.h"

namespace belno {
namespace {

void CollectKernelFiles() {
  TPageFileEnum files = CollectFiles(ResourceRoot);
  KernelHash = files.SumHashes();
  if (PageHooks().operationList) PageHooks().operationList(files.Files);
}

void LoadAndInitModules(const std::string& dir) {
  LoadModules(dir);
  InitModules();
}

bool SetGeneratorAttr(THostObject* host, const std::string& name, const std::string& value) {
  auto* generator = dynamic_cast<TGenerator*>(ResourceOf(host));
  if (!generator) return false;
  SetInstAttr(generator, name, value);
  return true;
}

std::string StartPage(const std::string& mainPage) {
  // A page named on the command line that does not exist is said so before the
  // project's own start page opens instead; a project named there must name a page.
  const std::vector<std::string>& args = Host().options.args;
  const bool named = !args.empty() && args[0] != "FULLSCREEN";
  if (named && Host().startProject.empty()) {
    platform::ShowMessageBox(platform::Utf8ToSjis(args[0]) + SJ("はありません"));
    return ProjectStartPage(mainPage);
  }
  std::string page = ProjectStartPage(mainPage);
  if (!named || PrjManager().ProjectFile.empty()) return page;
  if (page.empty()) {
    platform::ShowMessageBox(platform::ShownPath(PrjManager().ProjectFile) +
                             SJ("にはページがありません"));
  } else if (!platform::FileExists(page)) {
    // Never made anew from the template: the project names a page it lacks.
    platform::ShowMessageBox(platform::ShownPath(page) + SJ("はありません"));
    page.clear();
  }
  return page;
}

void OpenStartPage() {
  const std::string file = Host().startFile;
  Host().startFile.clear();
  OpenPageCommand(file);
}

}  // namespace

std::string ProjectStartPage(const std::string& mainPage) {
  TResourceList* pages = PrjManager().PageList();
  if (!pages) return std::string();
  TResource* page = mainPage.empty() ? nullptr : pages->FindChild(mainPage);
  if (!page && !pages->Children.empty()) page = pages->Children.front();
  if (!page || page->Src.empty()) return std::string();
  // Page sources are relative to the project file's directory.
  const std::string& project = PrjManager().ProjectFile;
  const std::string base =
      project.empty() ? ResolvePath("Usr", ProgramDir()) : ParentDir(project);
  return ResolvePath(page->Src, base);
}

void InstallPageSystem() {
  InstallResourceKinds();

  TStartupHooks& startup = StartupHooks();
  startup.collectKernelFiles = &CollectKernelFiles;
  startup.loadModules = &LoadAndInitModules;
  startup.loadProject = [](const std::string& file) { OpenProject(file); };
  startup.projectParam = [](const std::string& name) { return PrjManager().GetParam(name); };
  startup.projectStartPage = &StartPage;
  startup.openStartPage = &OpenStartPage;

  TGameLoopHooks& loop = GameLoopHooks();
  loop.pageChangePending = [] { return PrjManager().HasPendingPage(); };
  loop.applyPageChange = [] { OpenPendingPage(); };
  loop.pauseWhenInactive = [] { return PauseWhenInactive; };
  // Page loading frees the sprites through the frame loop's hook, whoever installs it.
  PageHooks().freeSprites = [] {
    if (GameLoopHooks().freeSprites) GameLoopHooks().freeSprites();
  };

  // Unloading a page collects what the stopped processes left before the tree forgets
  // its objects.
  // (The boot process is gone by then, so the tree is the only root.)
  if (!PageHooks().collectGarbage) PageHooks().collectGarbage = &CollectAfterStop;

  natives::TObjectNativeHooks& object = natives::ObjectNativeHooks();
  object.pageHashCode = &PageHashCode;
  object.setGeneratorAttr = &SetGeneratorAttr;
}

}  // namespace belno
