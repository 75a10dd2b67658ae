#include "resources/page_loader.h"

#include <exception>
#include <memory>

#include "base/console.h"
#include "base/paths.h"
#include "base/time_analyzer.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/file_hash.h"
#include "resources/loader.h"
#include "resources/page_hooks.h"
#include "resources/project_manager.h"
#include "resources/resource_list.h"
#include "resources/sgml.h"
#include "vm/alias.h"
#include "vm/global_value.h"
#include "vm/globals.h"
#include "vm/instances.h"
#include "vm/process.h"
#include "vm/rtti.h"
#include "vm/value_ops.h"

namespace belno {

std::string CurrentPageFile;
bool PageReady = false;
bool NoPage = true;
bool ProjectOpened = false;
int32_t KernelHash = 0;
int32_t UnusablePageCount = 0;
TValue BootObject = TValue::Null();

TPageHooks& PageHooks() {
  static TPageHooks hooks;
  return hooks;
}

namespace {

template <class Hook, class... Args>
void Call(const Hook& hook, const Args&... args) {
  if (hook) hook(args...);
}

// Alias registration is off while a page's own resources load, and back on afterwards
// whatever happens.
class NoAliasesScope {
 public:
  NoAliasesScope() { AliasRegistration = false; }
  ~NoAliasesScope() { AliasRegistration = true; }
};

// A new object of the kernel's "Boot" class and the boot process running `method` on
// it; false when the page is not ready or there is no "Boot" class.
bool StartBoot(const char* method) {
  if (!PageReady || !ResourceRoot) return false;
  if (BootProcess) StopAll();
  auto* boot = dynamic_cast<TRTTI*>(ResourceRoot->FindPath("Boot"));
  if (!boot) return false;
  TInstance* object = boot->NewInstance();
  TValue made = TValue::Make(vkObject, LowAddress(object));
  AssignValue(&BootObject, &made);
  BootProcess = TProcess::Create(object, method);
  return true;
}

// The picture size a page sees until it sets its own: the main window's client area
// below its status bar.
void DefaultScreenSize() {
  static constexpr int32_t kWidth = 560;
  static constexpr int32_t kHeight = 381;
  const std::pair<const char*, int32_t> sizes[] = {{"$screenWidth", kWidth},
                                                   {"$screenHeight", kHeight}};
  for (const auto& [name, value] : sizes) {
    TValue* slot = FindGlobal(name);
    if (!slot || (slot->tag != vkNull && slot->tag != vkUnset)) continue;
    const TValue v = TValue::Int(value);
    SetGlobal(name, &v);
  }
}

// The page's tree at "usr", when it is a list.
TResourceList* PageTree() {
  return ResourceRoot ? dynamic_cast<TResourceList*>(ResourceRoot->FindChild("usr")) : nullptr;
}

}  // namespace

std::string PageTemplateText() {
  return JoinLines({"<resourcelist name=\"usr\">", " <resourcelist name=\"patterns\">",
                    " </resourcelist>", " <resourcelist name=\"classes\">", " </resourcelist>",
                    " <resourcelist name=\"gen\">", " </resourcelist>", "</resourcelist>"});
}

void StopAll() {
  Call(PageHooks().freeSprites);
  if (BootProcess) {
    TProcess* process = BootProcess;
    BootProcess = nullptr;
    process->Free();
  }
}

namespace {

// Whether a class of the tree still has an object (live, or released and not destroyed).
class ObjectFinder : public TResourceIterator {
 public:
  void Visit(TResource* r) override {
    if (found) return;
    if (auto* cls = dynamic_cast<TRTTI*>(r))
      for (const TInstance* block : cls->InstanceBlocks())
        if (block->refCount >= 0) found = true;
  }
  bool found = false;
};

bool TreeHasObjects() {
  ObjectFinder finder;
  ResourceRoot->Accept(finder);
  return finder.found;
}

// Destructors run while the tree forgets its objects; one may store an object in a global
// that was cleared already or make new objects. Forgetting again clears what they stored
// (every object it could name is destroyed) and destroys what they made, a few rounds at
// most: the last destroys without destructors, so that destructors which always make new
// objects cannot keep the unloading going.
void ForgetEveryObject() {
  constexpr int kRounds = 4;
  ResourceRoot->ForgetObjects();
  for (int round = 1; round < kRounds && TreeHasObjects(); ++round) ResourceRoot->ForgetObjects();
  if (!TreeHasObjects()) {
    ResourceRoot->ForgetObjects();  // the globals, once more
    return;
  }
  ConsolePrint("destructors kept making objects while the page was unloaded: the last "
               "objects go without their destructors");
  TNoDestructorsScope quiet;
  ResourceRoot->ForgetObjects();
}

}  // namespace

void UnloadPage() {
  ProfileScope checkpoint(Profiler(), 1);
  StopAll();
  Call(PageHooks().collectGarbage);
  if (ResourceRoot) ForgetEveryObject();
  // Forgetting destroyed every object the tree's classes still had, the boot object too.
  BootObject = TValue::Null();
}

std::string PageFileProblem(const std::string& pageFile) {
  const std::string path = ResolvePath(pageFile, ResourceBaseDir);
  if (path.empty() || !platform::FileExists(path))
    return platform::ShownPath(path.empty() ? pageFile : path) + SJ("はありません");
  std::string text;
  platform::ReadWholeFile(path, text);
  size_t pos = 0;
  std::unique_ptr<TSGML> top;
  try {
    top = ReadElementFast(text, pos);
  } catch (const EMarkupError&) {
  }
  const std::string tag = top ? top->TagName() : std::string();
  if (tag != "resourcelist" && tag != "classlist" && tag != "link")
    return platform::ShownPath(path) + SJ("はページファイルではありません");
  return std::string();
}

bool PageFileUsable(const std::string& pageFile) {
  const std::string problem = PageFileProblem(pageFile);
  if (problem.empty()) return true;
  ++UnusablePageCount;
  platform::ShowMessageBox(problem);
  return false;
}

void LoadPageFile(const std::string& pageFile) {
  ProfileScope loading(Profiler(), 65);
  Call(PageHooks().showBusyMark, true);
  const std::string path = ResolvePath(pageFile, ResourceBaseDir);
  // A file that is missing or no page is rejected before anything changes: no project
  // is switched or created for it, and the page that was loaded is still there.
  if (!PageFileUsable(path)) {
    NoPage = true;
    // What is loaded is no longer the page to start.
    PageReady = false;
    return;
  }
  CurrentPageFile = path;
  ResourceBaseDir = ParentDir(path);
  platform::SetCurrentDirectory(ResourceBaseDir);
  ConsolePrint("Loading Page " + platform::ShownPath(path));

  // The running page stops in every case: also when the loaded project is one of
  // another name, which OpenProjectFor leaves in place.
  StopAll();
  Call(PageHooks().pageLoading);
  TPrjManager& project = PrjManager();
  if (ProjectOpened || project.IsOtherProject(path)) OpenProjectFor(path);
  project.FindCurrentPage(CurrentPageFile);

  PageReady = false;
  {
    NoAliasesScope noAliases;
    {
      ProfileScope detaching(Profiler(), 60);
      DetachAt("usr");
    }
    ProfileScope creating(Profiler(), 61);
    CreateResourceAt(path, "usr", rkLink);
  }
  TResourceList* usr = PageTree();
  if (!usr) {
    // The file changed under us between the check and the load.
    DetachAt("usr");
    NoPage = true;
    ProjectOpened = false;
    platform::ShowMessageBox(platform::ShownPath(path) + SJ("はページファイルではありません"));
    return;
  }

  if (TResource* classes = usr->FindChild("classes")) MergeMissing(project.ClassList(), classes);
  if (TResource* sounds = usr->FindChild("sounds")) {
    if (MergeMissing(project.SoundList(), sounds)) {
      const TValue one = TValue::Int(1);
      SetGlobal("$_soundAdded", &one);
    }
  }
  {
    ProfileScope compiling(Profiler(), 62);
    TResource* classList = project.ClassList();
    PageReady = classList && classList->Initialize();
  }
  {
    ProfileScope patterns(Profiler(), 63);
    Call(PageHooks().cutPatternsToKernel);
    if (TResource* pagePatterns = usr->FindChild("patterns")) {
      pagePatterns->Initialize();
      if (TResource* kernelPatterns = ResourceRoot->FindChild("patterns")) {
        Call(PageHooks().clearPatterns);
        kernelPatterns->Initialize();
        pagePatterns->Initialize();
      }
    }
  }
  DeclareGlobal("$screenWidth", true);
  DeclareGlobal("$screenHeight", true);
  DefaultScreenSize();
  if (PageReady) NoPage = false;
  Call(PageHooks().showMainWindow);
  ProjectOpened = false;
}

void LoadPage(const std::string& pageFile) {
  LastRuntimeError.clear();
  Call(PageHooks().followWindowSize, false);
  ConsolePrint("---LoadPage--");
  try {
    LoadPageFile(pageFile);
    ConsolePrint("--/LoadPage--");
    if (StartBoot("execute")) {
      DesignMode = false;
      Call(PageHooks().clearBusyMark);
    }
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
    Call(PageHooks().clearBusyMark);
  }
}

void DesignRestart() {
  Call(PageHooks().clearBusyMark);
  StopAll();
  try {
    if (!StartBoot("design")) return;
    DesignMode = true;
    Call(PageHooks().enableSynthTimer);
    Call(PageHooks().followWindowSize, true);
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
  }
}

void ReloadCurrentPage() {
  if (TResource* usr = ResourceRoot ? ResourceRoot->FindChild("usr") : nullptr) LoadPage(usr->Src);
}

void OpenPageCommand(const std::string& file) {
  if (file.empty()) return;
  if (!platform::FileExists(file) && !platform::WriteWholeFile(file, PageTemplateText())) {
    platform::ShowMessageBox(platform::ShownPath(file) + SJ("を作成できません"));
    return;
  }
  try {
    LoadPageFile(file);
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
    return;
  }
  Call(PageHooks().setCaption, file);
  ReloadCurrentPage();
}

int32_t PageHashCode() {
  if (CurrentPageFile.empty() || !platform::FileExists(CurrentPageFile)) return 0;
  return FileHash(CurrentPageFile);
}

void DeclareGlobal(const std::string& name, bool present) {
  if (!ResourceRoot) return;
  TResource* list = ResourceRoot->FindPath("usr.global");
  if (!list) {
    TResource* usr = ResourceRoot->FindPath("usr");
    if (!usr) return;
    list = new TResourceList("global", "");
    usr->AddChild(list);
  }
  TResource* existing = list->FindChild(name);
  if (!present) {
    if (existing) list->RemoveChild(existing);
  } else if (!existing) {
    list->AddChild(new TGlobalValue(name, "", ""));
  }
}

void OpenProject(const std::string& path) {
  const std::string file = ResolvePath(path, platform::CurrentDirectory());
  if (file.empty() || !platform::FileExists(file) || !ResourceRoot) return;
  if (PrjManager().ProjectLoaded()) UnloadPage();
  PrjManager().LoadProject(file);
}

void OpenProjectFor(const std::string& pageFile) {
  TPrjManager& project = PrjManager();
  if (project.KeepsNamedProject()) return;
  PageReady = false;
  ProjectOpened = true;
  const std::string file = project.PrepareProjectFileFor(pageFile);
  if (file.empty()) return;
  OpenProject(file);
  project.ListPagesFor(pageFile);
}

void OpenPendingPage() {
  TPrjManager& project = PrjManager();
  const std::string page = project.PendingPage;
  const bool design = project.PendingDesign;
  project.PendingPage.clear();
  project.PendingDesign = false;
  if (page.empty()) return;
  // A request for a missing or broken file changes nothing else: after the message the
  // current page starts over, so the game goes on.
  if (!PageFileUsable(page)) {
    if (design) {
      DesignRestart();
    } else {
      ReloadCurrentPage();
    }
    return;
  }
  if (design) {
    try {
      LoadPageFile(page);
    } catch (const std::exception& e) {
      ReportError(e.what(), nullptr, true);
      return;
    }
    DesignRestart();
    if (PageHooks().refreshDebugger) PageHooks().refreshDebugger();
  } else {
    StopAll();
    LoadPage(page);
  }
}

}  // namespace belno
