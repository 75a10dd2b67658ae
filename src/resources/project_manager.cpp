/*
 * Keeps the project subtree of the resource tree: it loads a project file under "project", creates
 * a default project file beside a page, rebuilds the page list from the directory's ".cmml" files,
 * and reads and writes the parameters under "project.params". Setting a parameter also refreshes
 * the host flags tied to certain parameter names. Loading creates the params list before applying
 * defaults and the version stamp. Relative paths in loaded markup resolve against ResourceBaseDir,
 * which BaseDirScope points at the project directory during a load or scan and restores
 * afterwards.
 */
#include "resources/project_manager.h"

#include <time.h>

#include <cstdlib>
#include <exception>

#include "base/console.h"
#include "base/host_state.h"
#include "base/paths.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/text.h"
#include "platform/text_case.h"
#include "resources/loader.h"
#include "resources/page_file_enum.h"
#include "resources/page_hooks.h"
#include "resources/resource_list.h"
#include "resources/unique_name.h"
#include "storage/directory.h"
#include "vm/global_value.h"
#include "vm/resource_paths.h"

namespace belno {

bool PauseWhenInactive = false;
bool PauseDisabled = false;

namespace {

constexpr const char* kProjectFileName = "default.belnoprj";

// The last component of a path.
std::string FileNameOf(std::string_view path) {
  // Only a backslash separates components; a path without one is returned whole as its own name.
  const size_t sep = platform::SjisFindLast(path, '\\');
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string ProjectFileFor(const std::string& pageFile) {
  // Each page directory has one project file of this fixed name, which IsOtherProject and
  // PrepareProjectFileFor compare against.
  return ParentDir(pageFile) + "\\" + kProjectFileName;
}

// Milliseconds since the system started, as the tick counter gives them (32 bits).
uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The 64-bit millisecond count is cut to 32 bits, so the value wraps after 2^32 ms, about 49.7
  // days.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Restores ResourceBaseDir when the scope ends, also by an exception.
class BaseDirScope {
 public:
  explicit BaseDirScope(std::string dir) : saved_(ResourceBaseDir) {
    ResourceBaseDir = std::move(dir);
  }
  // Restoring in the destructor keeps ResourceBaseDir correct when CreateResourceAt throws inside
  // LoadProject.
  ~BaseDirScope() { ResourceBaseDir = saved_; }

 private:
  std::string saved_;
};

// A stored version this player may not understand: a number above its own.
bool NewerThanThisPlayer(const std::string& stored) {
  if (stored.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(stored.c_str(), &end, 10);
  // A value with trailing non-digits, such as "12a", never counts as newer. Example: a stored "7"
  // against a player version "6" is newer, so StampVersion leaves it in place.
  return *end == '\0' && v > std::atoll(kSavedVersion);
}

}  // namespace

std::string NewProjectFileText() {
  return JoinLines({"<resourcelist name=\"project\">", " <resourcelist name=\"pages\">",
                    " </resourcelist>", "</resourcelist>"});
}

TPrjManager& PrjManager() {
  static TPrjManager manager;
  return manager;
}

bool TPrjManager::ProjectLoaded() const {
  return ResourceRoot && ResourceRoot->FindChild("project");
}

void TPrjManager::LoadProject(const std::string& path) {
  const std::string file = ResolvePath(path, platform::CurrentDirectory());
  // Without a tree, or when the file is missing, the previous project stays loaded.
  if (file.empty() || !platform::FileExists(file) || !ResourceRoot) return;
  // The old project is detached before ProjectFile changes, so a failed load that follows leaves
  // no project loaded at all.
  if (ProjectLoaded()) DetachAt("project");
  ProjectFile = file;
  TResource* project = nullptr;
  try {
    BaseDirScope base(ParentDir(file));
    // While the file loads, references inside it resolve against the project's own directory.
    project = CreateResourceAt(file, "project", rkLink);
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
    ProjectFile.clear();
    return;
  }
  if (!project || !dynamic_cast<TResourceList*>(project)) {
    // Not a project: nothing of it stays, and the pages of the directory still open.
    if (project) DetachAt("project");
    platform::ShowMessageBox(platform::ShownPath(file) +
                             SJ("はプロジェクトファイルではありません"));
    ProjectFile.clear();
    return;
  }

  // The hash sum of the project's files becomes ProjectHash; when the host has an operationList
  // hook, it receives the file list headed by the marker line "$$$project files".
  TPageFileEnum files = CollectFiles(project);
  ProjectHash = files.SumHashes();
  if (PageHooks().operationList) {
    std::vector<std::string> lines{"$$$project files"};
    lines.insert(lines.end(), files.Files.begin(), files.Files.end());
    PageHooks().operationList(lines);
  }

  // The params list must exist first: without it SetParam changes nothing in the tree, so the
  // defaults and version stamp would be lost.
  if (!Params()) CreateResourceAt("", "project.params", rkList);
  ApplyDefaults();
  StampVersion();
}

void TPrjManager::ApplyDefaults() {
  // commentID is set only when it is empty, from the tick count at that load; later loads keep it.
  if (GetParam("commentID").empty()) SetParam("commentID", std::to_string(TickCount()));
  if (GetParam("sound_stopOnPageLoad").empty()) SetParam("sound_stopOnPageLoad", "1");
  auto* params = dynamic_cast<TResourceList*>(Params());
  if (!params) return;
  std::vector<std::string> names;
  for (const TResource* p : params->Children) names.push_back(p->Name);
  // Every stored parameter is applied, so flags read from the project file take effect, not only
  // the defaults set above.
  for (const std::string& name : names) ApplyParam(name);
}

void TPrjManager::StampVersion() {
  const std::string stored = GetParam("savedVersion");
  if (NewerThanThisPlayer(stored)) {
    // Left as it is, so that the newer player that wrote it still recognises it.
    platform::ShowMessageBox(SJ(
        "このプロジェクトは正常に動作しない可能性があります。Belnoの最新版をダウンロードしてくださ"
        "い。"));
    return;
  }
  // An older or equal stamp, or no stamp at all, is overwritten with this player's version.
  SetParam("savedVersion", kSavedVersion);
}

bool TPrjManager::KeepsNamedProject() const {
  // The file name is compared without regard to ASCII letter case, so "Default.BelnoPrj" counts as
  // the default project.
  return !ProjectFile.empty() &&
         !platform::SameTextAscii(FileNameOf(ProjectFile), kProjectFileName);
}

std::string TPrjManager::PrepareProjectFileFor(const std::string& pageFile) {
  const std::string previous = ProjectFile;
  const std::string file = ProjectFileFor(pageFile);
  ProjectFile = file;
  // An existing file is used as it is; only a missing one gets the empty-project text, and a
  // failed write restores the previous ProjectFile.
  if (!platform::FileExists(file) && !platform::WriteWholeFile(file, NewProjectFileText())) {
    ProjectFile = previous;
    platform::ShowMessageBox(platform::ShownPath(file) + SJ("を作成できません"));
    return std::string();
  }
  return file;
}

void TPrjManager::ListPagesFor(const std::string& pageFile) {
  if (!ProjectLoaded()) return;
  // A missing page list is only noted on the console; the scan runs anyway.
  if (!ResourceRoot->FindPath("project.pages")) ConsolePrint("!?---");
  ScanPages(pageFile);
}

bool TPrjManager::IsOtherProject(const std::string& pageFile) const {
  return !SamePath(ProjectFile, ProjectFileFor(pageFile));
}

void TPrjManager::FindCurrentPage(const std::string& pageFile) {
  TResourceList* pages = PageList();
  if (!pages) return;
  // A page whose Src is exactly the file wins over one that differs only in letter
  // case: on this file system those are two files.
  const TResource* match = nullptr;
  bool exact = false;
  for (const TResource* page : pages->Children) {
    if (page->Src.empty() || !SamePath(page->Src, pageFile)) continue;
    const bool same = page->Src == pageFile;
    // Example: entries "A.cmml" and "a.cmml" for the file "a.cmml". Once the exact entry has
    // matched, a later case-only match is skipped, while a later exact match replaces an earlier
    // case-only one.
    if (exact && !same) continue;
    match = page;
    exact = same;
  }
  // With no matching entry, CurrentPageName keeps its previous value.
  if (match) CurrentPageName = match->Name;
}

void TPrjManager::CloseProject() {
  // With no project file recorded nothing is detached, even when a "project" node exists.
  if (ProjectFile.empty()) return;
  DetachAt("project");
  ProjectFile.clear();
}

TResource* TPrjManager::Params() const {
  return ResourceRoot ? ResourceRoot->FindPath("project.params") : nullptr;
}

std::string TPrjManager::GetParam(const std::string& name) const {
  TResource* params = Params();
  // A child of that name that is not a parameter reads as empty, just like a missing one.
  auto* param = params ? dynamic_cast<TfParam*>(params->FindChild(name)) : nullptr;
  return param ? param->Value : std::string();
}

void TPrjManager::SetParam(const std::string& name, const std::string& value) {
  // The parameter is found by its name as a child of the list, so that a name holding
  // a "." is one parameter rather than a path.
  if (TResource* params = Params()) {
    if (TResource* existing = params->FindChild(name)) {
      // An existing child that is not a parameter is left untouched.
      if (auto* param = dynamic_cast<TfParam*>(existing)) param->Value = value;
    } else {
      auto* param = new TfParam(name, "", value);
      params->AddChild(param);
      // An entry that AddChild did not attach under this list is deleted here.
      if (param->Parent != params) delete param;
    }
  }
  // This runs even without a params list; GetParam then reads empty, and a tied flag is cleared.
  ApplyParam(name);
}

void TPrjManager::ApplyParam(const std::string& name) {
  // Names match in lower case, so "Disable_Pause" sets the same flag; any value other than exactly
  // "1" clears it.
  const std::string lower = platform::SjisLower(name);
  bool* flag = nullptr;
  if (lower == "deactivation_disablekey") {
    flag = &Host().keysOffWhenInactive;
  } else if (lower == "deactivation_pause") {
    flag = &PauseWhenInactive;
  } else if (lower == "disable_pause") {
    flag = &PauseDisabled;
  }
  if (flag) *flag = GetParam(name) == "1";
}

TResourceList* TPrjManager::PageList() const {
  if (!ResourceRoot) return nullptr;
  TResource* list = ResourceRoot->FindPath("project.pages");
  // Without "project.pages", the project list itself serves as the page list.
  if (!list) list = ResourceRoot->FindChild("project");
  return dynamic_cast<TResourceList*>(list);
}

TResource* TPrjManager::ListOnDemand(const char* path, const char* complaint) {
  if (!ResourceRoot) return nullptr;
  TResource* list = ResourceRoot->FindPath(path);
  // A list is created only under a loaded project; without one the message box is shown and
  // nullptr is returned.
  if (!list && ResourceRoot->FindChild("project")) {
    CreateResourceAt("", path, rkList);
    list = ResourceRoot->FindPath(path);
  }
  if (!list) platform::ShowMessageBox(complaint);
  return list;
}

TResource* TPrjManager::ClassList() {
  return ListOnDemand("project.classes", "TPrjManager.getClassList :: !?");
}

TResource* TPrjManager::SoundList() {
  return ListOnDemand("project.sounds", "TPrjManager.getSoundList :: !?");
}

void TPrjManager::ClearPages() {
  TResourceList* pages = PageList();
  if (!pages) return;
  while (!pages->Children.empty()) {
    TResource* page = pages->Children.front();
    DestroyResource(page);
    // A page entry that refused to go would be met again forever.
    if (!pages->Children.empty() && pages->Children.front() == page) pages->Detach(page);
  }
}

void TPrjManager::AddPage(const std::string& name, const std::string& file) {
  TResourceList* pages = PageList();
  if (!pages) return;
  // The entry name is made unique within the list before the entry is built.
  const std::string unique = MakeUniqueName(pages, name);
  TResource* page = LoadResourceText(
      "<page name=\"" + MarkupValue(unique) + "\" src=\"" + MarkupValue(file) + "\"/>",
      ResourceBaseDir);
  if (!page) return;
  pages->AddChild(page);
  // An entry that did not end up under the page list is destroyed.
  if (page->Parent != pages) DestroyResource(page);
}

void TPrjManager::ScanPages(const std::string& pageFile) {
  if (!ProjectLoaded()) return;
  ClearPages();
  const std::string dir = ParentDir(ProjectFile);
  // The wanted page is lower-cased after resolving against the project directory, so this match
  // ignores letter case, unlike FindCurrentPage.
  const std::string wanted = platform::SjisLower(ResolvePath(pageFile, dir));
  TDirectory listing(dir + "\\*.cmml");
  BaseDirScope base(dir);
  for (const std::string& file : listing.Files()) {
    // Entry names carry the prefix "$page_" before the file's base name.
    const std::string name = "$page_" + BaseName(file);
    AddPage(name, file);
    if (platform::SjisLower(ResolvePath(file, dir)) == wanted) CurrentPageName = name;
  }
}

void TPrjManager::RequestPage(const std::string& pageFile, bool design) {
  // A later request before the next pass replaces an earlier one; an empty file clears the
  // request, since HasPendingPage tests only for emptiness.
  PendingPage = pageFile;
  PendingDesign = design;
}

}  // namespace belno
