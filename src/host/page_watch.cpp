#include "host/page_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>

#include "base/console.h"
#include "base/text_file.h"
#include "compiler/class_compiler.h"
#include "graphics/patterns.h"
#include "host/game_loop_host.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "vm/alias.h"
#include "vm/process.h"
#include "vm/resource.h"
#include "vm/rtti.h"

namespace belno {
namespace {

// Files are looked at this often (real time, also in headless runs).
constexpr auto kPollInterval = std::chrono::milliseconds(100);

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

struct WatchedFile {
  Stamp stamp;
  bool isClass = false;
  bool isSheet = false;
  std::string className;
};

struct WatchState {
  std::map<std::string, WatchedFile> files;
  const TProcess* watchedBoot = nullptr;  // the page start the list belongs to
  std::string watchedPage;
  std::chrono::steady_clock::time_point nextPoll{};
  bool reloadDue = false;
};

WatchState& State() {
  static WatchState state;
  return state;
}

// Every class source and pattern sheet of the project and the page.
class FileCollector : public TResourceIterator {
 public:
  explicit FileCollector(std::map<std::string, WatchedFile>& files) : files_(files) {}
  void Visit(TResource* r) override {
    if (r->Src.empty()) return;
    if (auto* cls = dynamic_cast<TRTTI*>(r)) {
      files_[r->Src] = WatchedFile{StampOf(r->Src), true, false, cls->Name};
    } else if (r->HostClassName() == "TCPat") {
      files_.emplace(r->Src, WatchedFile{StampOf(r->Src), false, true, ""});
    }
  }

 private:
  std::map<std::string, WatchedFile>& files_;
};

void Snapshot(WatchState& s) {
  s.files.clear();
  s.watchedBoot = BootProcess;
  s.watchedPage = CurrentPageFile;
  if (CurrentPageFile.empty() || !ResourceRoot) return;
  s.files[CurrentPageFile] = WatchedFile{StampOf(CurrentPageFile), false, false, ""};
  FileCollector collect(s.files);
  for (const char* list : {"project", "usr"})
    if (TResource* r = ResourceRoot->FindChild(list)) r->Accept(collect);
}

// Said on the console (the window's) and on stderr alike.
void Tell(const std::string& sjisText) {
  ConsolePrint(sjisText);
  std::fprintf(stderr, "belno: %s\n", platform::SjisToUtf8(sjisText).c_str());
}

// Compiles the changed source on a record of its own, outside the tree, so that the
// running classes stay as they are. False after reporting the error.
bool SourceCompiles(const std::string& path, const std::string& className) {
  std::string text;
  try {
    text = ReadTextFile(path);
  } catch (const std::exception& e) {
    platform::ShowMessageBox(e.what());
    return false;
  }
  const bool aliases = AliasRegistration;
  AliasRegistration = false;  // the trial record must not take the class's name
  auto* trial = new TRTTI(className, "");
  AliasRegistration = aliases;
  TCompileError error;
  error.ShownPath = ShownSourcePath(path);
  bool failed = false;
  try {
    failed = CompileClassSource(trial, text, false, &error);
  } catch (const std::exception& e) {
    failed = true;
    error.Message = e.what();
  }
  trial->Uncompile();
  delete trial;
  if (!failed) return true;
  if (error.Message == SJ("文法エラー:")) error.Message += error.ShownPath;
  platform::ShowMessageBox(error.Message + (error.Where.empty() ? "" : "\n" + error.Where));
  Host().failure = std::max(Host().failure, kExitUnusable);
  return false;
}

// Looks at the files; true when the page is to be reloaded.
bool Poll(WatchState& s) {
  if (s.reloadDue) return true;
  if (!BootProcess || NoPage) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < s.nextPoll) return false;
  s.nextPoll = now + kPollInterval;
  if (s.watchedBoot != BootProcess || s.watchedPage != CurrentPageFile) {
    Snapshot(s);
    return false;
  }
  bool reload = false;
  for (auto& [path, file] : s.files) {
    const Stamp stamp = StampOf(path);
    if (stamp == file.stamp) continue;
    file.stamp = stamp;
    Tell(ShownSourcePath(path) + SJ(" changed"));
    if (file.isClass && stamp.exists && !SourceCompiles(path, file.className)) {
      Tell(SJ("the page plays on with the class as it was"));
      continue;
    }
    // Cut again on reloading even when the file's two-second age looks the same.
    if (file.isSheet) graphics::PatCache().Expire(path);
    reload = true;
  }
  if (reload) {
    s.reloadDue = true;
    Tell(SJ("reloading ") + ShownSourcePath(CurrentPageFile));
  }
  return s.reloadDue;
}

void Reload(WatchState& s) {
  s.reloadDue = false;
  const std::string page = CurrentPageFile;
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
  // The files as just loaded: a change from now on is the next one.
  Snapshot(s);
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

std::vector<std::string> WatchedFiles() {
  WatchState s;
  Snapshot(s);
  std::vector<std::string> paths;
  for (const auto& [path, file] : s.files) paths.push_back(path);
  return paths;
}

}  // namespace belno
