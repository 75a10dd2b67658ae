#include "host/page_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>

#include "base/console.h"
#include "base/paths.h"
#include "base/text_file.h"
#include "compiler/class_compiler.h"
#include "graphics/image_loader.h"
#include "graphics/patterns.h"
#include "host/game_loop_host.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/message_text.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "resources/sgml.h"
#include "vm/alias.h"
#include "vm/process.h"
#include "vm/resource.h"
#include "vm/rtti.h"

namespace belno {
namespace {

// Files are looked at this often, on the wall clock also in headless runs: they change
// in real time, whatever clock the game runs on. A change is taken once two looks in a
// row (100 to 200 ms apart) find the file the same.
constexpr double kLookIntervalMs = 100;

// What tells a changed file: modification time to the nanosecond, size, existence.
struct Stamp {
  bool exists = false;
  int64_t seconds = 0, nanos = 0, size = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::string& internalPath) {
  Stamp s;
  struct stat st;
  if (stat(platform::ToPosixPath(internalPath).c_str(), &st) != 0) return s;
  s.exists = true;
  s.seconds = st.st_mtim.tv_sec;
  s.nanos = st.st_mtim.tv_nsec;
  s.size = st.st_size;
  return s;
}

enum class Kind { Page, Class, Sheet };

struct WatchedFile {
  Kind kind = Kind::Sheet;
  std::string className;
  // Part of the playing page (its page file or a file of its tree); false for a class
  // source that only the changed page file names.
  bool loadedPart = true;
  bool fromPage = false;  // named by the page file (not only by the project)
  Stamp loaded;           // as the playing page was loaded from it
  Stamp seen;             // at the last look
  Stamp judged;           // at the last judgement of the changes
  Stamp good;             // found usable at this stamp
  Stamp reported;         // its fault was reported in full at this stamp
};

struct WatchState {
  std::map<std::string, WatchedFile> files;
  const TProcess* watchedBoot = nullptr;  // the page start the list belongs to
  std::string watchedPage;
  double nextLook = 0;
  bool reloadDue = false;
  // The last reload could not start the page: nothing plays until a save loads it.
  bool stopped = false;
};

WatchState& State() {
  static WatchState state;
  return state;
}

// Every class source and pattern sheet of a list of the tree.
class FileCollector : public TResourceIterator {
 public:
  FileCollector(std::map<std::string, WatchedFile>& files, bool fromPage)
      : files_(files), fromPage_(fromPage) {}
  void Visit(TResource* r) override {
    if (r->Src.empty()) return;
    WatchedFile file;
    if (auto* cls = dynamic_cast<TRTTI*>(r)) {
      file.kind = Kind::Class;
      file.className = cls->Name;
    } else if (r->HostClassName() != "TCPat") {
      return;
    }
    file.fromPage = fromPage_;
    file.loaded = file.seen = file.judged = file.good = StampOf(r->Src);
    files_[r->Src] = file;
  }

 private:
  std::map<std::string, WatchedFile>& files_;
  bool fromPage_;
};

void Snapshot(WatchState& s) {
  s.files.clear();
  s.watchedBoot = BootProcess;
  s.watchedPage = CurrentPageFile;
  s.stopped = false;
  if (CurrentPageFile.empty() || !ResourceRoot) return;
  const bool fromPage[] = {false, true};
  const char* lists[] = {"project", "usr"};
  for (int i = 0; i < 2; ++i) {
    FileCollector collect(s.files, fromPage[i]);
    if (TResource* r = ResourceRoot->FindChild(lists[i])) r->Accept(collect);
  }
  WatchedFile page;
  page.kind = Kind::Page;
  page.loaded = page.seen = page.judged = page.good = StampOf(CurrentPageFile);
  s.files[CurrentPageFile] = page;
}

// Said on the console (the window's) and on stderr alike.
void Tell(const std::string& sjisText) {
  ConsolePrint(sjisText);
  platform::PrintMessage(platform::SjisToUtf8(sjisText));
}

// The class sources (by name) and pattern sheets a page file names, resolved against its
// folder; nothing when it cannot be read as markup.
struct PageFiles {
  std::map<std::string, std::string> classes;  // source -> class name
  std::set<std::string> sheets;
};

void CollectPageFiles(const TSGML& element, const std::string& dir, PageFiles& out) {
  const std::string src = element.GetAttr("src");
  if (!src.empty() && element.TagName() == "class")
    out.classes.emplace(ResolvePath(src, dir), element.GetAttr("name"));
  if (!src.empty() && element.TagName() == "cpattern") out.sheets.insert(ResolvePath(src, dir));
  if (const TSGML::ChildList* children = element.Children())
    for (const auto& child : *children) CollectPageFiles(*child, dir, out);
}

PageFiles FilesOfPage(const std::string& pageFile) {
  PageFiles files;
  try {
    const std::string text = ReadTextFile(pageFile);
    size_t pos = 0;
    if (std::unique_ptr<TSGML> top = ReadElementFast(text, pos))
      CollectPageFiles(*top, ParentDir(pageFile), files);
  } catch (const std::exception&) {
    // Said by the page file's own check.
  }
  return files;
}

// Compiles the source on a record of its own, outside the tree, so that the running
// classes stay as they are. The error, if any, is reported (once for each state of the
// file) and a short fault comes back. A class the reload brings (`coming`: named by the
// changed page file, unknown to the tree) is missing from the trial: an error naming one
// is left to the load itself.
std::string ClassFault(const std::string& path, WatchedFile& file,
                       const std::set<std::string>& coming) {
  const std::string shown = ShownSourcePath(path);
  const bool report = file.reported != file.seen;
  file.reported = file.seen;
  std::string text;
  try {
    text = ReadTextFile(path);
  } catch (const std::exception& e) {
    if (report) platform::ShowMessageBox(e.what());
    return shown + SJ(" cannot be read");
  }
  // An editor may write a file empty first: such a class would break its objects.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return shown + SJ(" is empty");
  const bool aliases = AliasRegistration;
  AliasRegistration = false;  // the trial record must not take the class's name
  auto* trial = new TRTTI(file.className, "");
  AliasRegistration = aliases;
  TCompileError error;
  error.ShownPath = shown;
  bool failed = false;
  try {
    failed = CompileClassSource(trial, text, false, &error);
  } catch (const std::exception& e) {
    failed = true;
    error.Message = e.what();
  }
  trial->Uncompile();
  delete trial;
  if (!failed) {
    file.good = file.seen;
    return std::string();
  }
  for (const std::string& name : coming)
    if (error.Message.ends_with(":" + name + SJ("は未定義です"))) return std::string();
  Host().failure = std::max(Host().failure, kExitUnusable);
  if (report) {
    if (error.Message == SJ("文法エラー:")) error.Message += error.ShownPath;
    platform::ShowMessageBox(error.Message + (error.Where.empty() ? "" : "\n" + error.Where));
  }
  return shown + SJ(" does not compile");
}

// Why the file cannot be loaded as it is now; empty when it can.
std::string Fault(const std::string& path, WatchedFile& file, const std::set<std::string>& coming) {
  const std::string shown = ShownSourcePath(path);
  if (!file.seen.exists) return shown + SJ(" is missing");
  if (file.seen.size == 0) return shown + SJ(" is empty");
  if (file.seen == file.good) return std::string();
  if (file.kind == Kind::Class) return ClassFault(path, file, coming);
  std::string fault;
  if (file.kind == Kind::Page) {
    fault = PageFileProblem(path);
    if (!fault.empty()) Host().failure = std::max(Host().failure, kExitUnusable);
  } else {
    try {
      graphics::TSurface sheet;
      graphics::LoadImageFile(path, sheet);
    } catch (const graphics::EImageError& e) {
      fault = e.what();
    }
  }
  if (fault.empty()) file.good = file.seen;
  return fault;
}

// A new look at every file; true when each was the same as at the look before and one of
// them changed since the last judgement.
bool Settled(WatchState& s) {
  bool settled = true;
  bool changed = false;
  for (auto& [path, file] : s.files) {
    const Stamp now = StampOf(path);
    if (now != file.seen) {
      file.seen = now;
      settled = false;
    } else if (file.seen != file.judged) {
      changed = true;
    }
  }
  return settled && changed;
}

// A changed page file may name classes the playing page lacks: they are watched and
// judged with it. Those it names no more leave.
void FollowPageFile(WatchState& s, const PageFiles* next) {
  for (auto it = s.files.begin(); it != s.files.end();) {
    if (!it->second.loadedPart && (!next || !next->classes.count(it->first))) {
      it = s.files.erase(it);
    } else {
      ++it;
    }
  }
  if (!next) return;
  for (const auto& [src, name] : next->classes) {
    if (s.files.count(src)) continue;
    WatchedFile file;
    file.kind = Kind::Class;
    file.className = name;
    file.loadedPart = false;
    file.fromPage = true;
    file.seen = file.judged = StampOf(src);
    s.files[src] = file;
  }
}

// The settled changes: the page reloads when every file it will load is usable; else
// each fault is said and the page plays on as it was.
void Judge(WatchState& s) {
  for (const auto& [path, file] : s.files)
    if (file.seen != file.judged && file.seen.exists) Tell(ShownSourcePath(path) + SJ(" changed"));
  const auto page = s.files.find(s.watchedPage);
  const bool pageChanged = page != s.files.end() && page->second.seen != page->second.loaded;
  PageFiles next;
  if (pageChanged && page->second.seen.exists) next = FilesOfPage(s.watchedPage);
  FollowPageFile(s, pageChanged ? &next : nullptr);

  std::set<std::string> coming;
  for (const auto& [src, name] : next.classes)
    if (!Aliases().Get(name)) coming.insert(name);
  std::vector<std::string> faults;
  bool pending = false;
  for (auto& [path, file] : s.files) {
    file.judged = file.seen;
    if (file.loadedPart && file.seen == file.loaded) continue;
    // What the changed page file no longer names is not loaded.
    if (pageChanged && file.fromPage && file.kind != Kind::Page && !next.classes.count(path) &&
        !next.sheets.count(path))
      continue;
    pending = true;
    const std::string fault = Fault(path, file, coming);
    if (!fault.empty()) faults.push_back(fault);
  }
  if (!faults.empty()) {
    for (const std::string& fault : faults) Tell(fault);
    Tell(s.stopped ? SJ("the page stays stopped until a save lets it load")
                   : SJ("the page plays on as it was"));
    return;
  }
  // Back as the playing page was loaded (a file that was away for a moment): nothing to do.
  if (!pending && !s.stopped) return;
  // Cut again on reloading even when the file's two-second age looks the same.
  for (const auto& [path, file] : s.files)
    if (file.kind == Kind::Sheet && file.seen != file.loaded) graphics::PatCache().Expire(path);
  s.reloadDue = true;
  Tell(SJ("reloading ") + ShownSourcePath(s.watchedPage));
}

// Looks at the files; true when the page is to be reloaded.
bool Poll(WatchState& s) {
  if (s.reloadDue) return true;
  const bool playing = BootProcess && !NoPage;
  if (!playing && !s.stopped) return false;
  const double now = platform::WallMs();
  if (now < s.nextLook) return false;
  s.nextLook = now + kLookIntervalMs;
  if (s.watchedBoot != BootProcess || s.watchedPage != CurrentPageFile) {
    // Another page, or this one started over: the files as they are now.
    if (playing) Snapshot(s);
    return false;
  }
  if (Settled(s)) Judge(s);
  return s.reloadDue;
}

void Reload(WatchState& s) {
  s.reloadDue = false;
  const std::string page = s.watchedPage;
  TPrjManager& project = PrjManager();
  StopAll();
  // Opening the project again brings its classes back from their class files; only
  // the changed sources compile.
  if (!project.ProjectFile.empty() && project.IsOtherProject(page)) {
    OpenProject(project.ProjectFile);
  } else {
    ProjectOpened = true;
  }
  LoadPage(page);
  if (BootProcess && !NoPage) {
    // The files as just loaded: a change from now on is the next one.
    Snapshot(s);
    return;
  }
  // What the checks could not foresee (a loop of superclasses, a file changed again
  // while loading): the run goes on without a page, and the next good save loads it.
  Host().failure = std::max(Host().failure, kExitUnusable);
  s.stopped = true;
  s.watchedBoot = BootProcess;
  s.watchedPage = page;
  Tell(SJ("the page could not be started; it loads again at the next save"));
}

}  // namespace

bool WatchWanted(const Options& options) {
  if (options.watch >= 0) return options.watch == 1;
  return !options.headless && !options.args.empty() && options.args[0] != "FULLSCREEN";
}

void InstallPageWatch() {
  TGameLoopHooks& loop = GameLoopHooks();
  auto pending = loop.pageChangePending;
  auto apply = loop.applyPageChange;
  loop.pageChangePending = [pending] {
    if (pending && pending()) return true;
    return Poll(State());
  };
  loop.applyPageChange = [pending, apply] {
    // A page a script asked for comes first; it loads the files afresh anyway.
    if (pending && pending()) {
      State().reloadDue = false;
      if (apply) apply();
      return;
    }
    if (State().reloadDue) Reload(State());
  };
}

bool WatchWaitsForSave() {
  return State().stopped;
}

std::vector<std::string> WatchedFiles() {
  WatchState s;
  Snapshot(s);
  std::vector<std::string> paths;
  for (const auto& [path, file] : s.files) paths.push_back(path);
  return paths;
}

}  // namespace belno
