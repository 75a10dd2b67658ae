#include "host/startup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "base/console.h"
#include "base/host_state.h"
#include "base/paths.h"
#include "host/boot_kernel.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "platform/text_case.h"
#include "sound/sound_manager.h"
#include "storage/cookies.h"
#include "vm/globals.h"
#include "vm/value.h"

namespace belno {
namespace {

// The program directory in internal form: --root when given, else the executable's directory.
std::string ChooseProgramDir() {
  const std::string& root = Host().options.root;
  if (root.empty()) return platform::ExecutableDir();
  char* real = realpath(root.c_str(), nullptr);
  std::string dir = platform::ToWindowsPath(real ? real : root.c_str());
  std::free(real);
  if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  return dir;
}

// A start file named on the command line, made absolute against the directory the
// player was started from (the current directory changes to the program directory).
std::string AbsoluteStartFile(const std::string& arg) {
  char* real = realpath(arg.c_str(), nullptr);
  if (!real) return std::string();
  std::string path = platform::ToWindowsPath(real);
  std::free(real);
  return path;
}

bool IsDirectory(const std::string& posixPath) {
  struct stat st;
  return stat(posixPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EndsWithProjectExtension(const std::string& path) {
  static constexpr std::string_view kExtension = ".belnoprj";
  if (path.size() < kExtension.size()) return false;
  const std::string tail = path.substr(path.size() - kExtension.size());
  return platform::SameTextAscii(tail, kExtension);
}

}  // namespace

std::string ProjectFileOfArgument(const std::string& arg) {
  if (IsDirectory(arg)) return arg + "/default.belnoprj";
  if (EndsWithProjectExtension(arg)) return arg;
  return std::string();
}

void InitHost() {
  HostState& host = Host();
  // "Belnoを初期化しています" already in Shift-JIS: converting it here would load the
  // character-set converter at every start, for this one line (it is loaded when a
  // message that needs it comes).
  ConsolePrint("Belno\x82\xf0\x8f\x89\x8a\xfa\x89\xbb\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7");
  host.programDir = ChooseProgramDir();
  host.startFile.clear();
  host.startProject.clear();
  host.noPage = true;
  LoadCookies(ResolvePath("Kernel\\Cookies.ini", host.programDir), host.programDir);
  if (!host.options.args.empty()) {
    // A directory or a project file names a project whose start page plays; anything
    // else is the page itself.
    const std::string& arg = host.options.args[0];
    const std::string project = ProjectFileOfArgument(arg);
    std::string& target = project.empty() ? host.startFile : host.startProject;
    target = AbsoluteStartFile(project.empty() ? arg : project);
    if (target.empty() || !platform::FileExists(target)) target.clear();
  }
  // The help file is named by the project and set in stage two.
  host.indexPage = ResolvePath("index.cmml", host.programDir);
  platform::SetCurrentDirectory(host.programDir);
  sound::LoadStartupWaveTable(host.programDir);
}

TStartupHooks& StartupHooks() {
  static TStartupHooks hooks;
  return hooks;
}

bool IsWebAddress(const std::string& text) {
  return text.find("http://") != std::string::npos || text.find("https://") != std::string::npos;
}

std::string ResolveHelpFile(const std::string& param, const std::string& programDir) {
  if (param.empty() || IsWebAddress(param)) return param;
  return ResolvePath(param, programDir);
}

namespace {

void FinishBoot() {
  const TValue one = TValue::Int(1);
  SetGlobal("$_emChar", &one);
  SetGlobal("$_editMode", &one);
  Host().booting = false;
  Host().booted = true;
  if (StartupHooks().layoutScreen) StartupHooks().layoutScreen();
}

}  // namespace

void BootSystem(bool withProject) {
  HostState& host = Host();
  TStartupHooks& hooks = StartupHooks();
  host.booting = true;
  BootKernel();

  if (!withProject) {
    FinishBoot();
    return;
  }
  const std::string projectFile =
      host.startProject.empty() ? ResolvePath(kProjectFile, host.programDir) : host.startProject;
  if (hooks.loadProject) hooks.loadProject(projectFile);
  std::string mainPage;
  if (hooks.projectParam) {
    mainPage = hooks.projectParam("mainPage");
    host.helpFile = ResolveHelpFile(hooks.projectParam("helpfile"), host.programDir);
  }
  if (host.startFile.empty() && hooks.projectStartPage)
    host.startFile = hooks.projectStartPage(mainPage);

  FinishBoot();
  if (!host.startFile.empty() && hooks.openStartPage) hooks.openStartPage();
}

void FirstPaint() {
  HostState& host = Host();
  if (host.booted || host.booting) {
    // Later paints only draw; a repaint lifts a SuppressDraw left by a drawing failure.
    host.suppressDraw = false;
    if (StartupHooks().repaint) StartupHooks().repaint();
    return;
  }
  host.booting = true;
  InitHost();
  if (StartupHooks().prepareScreen) StartupHooks().prepareScreen();
  BootSystem();
}

}  // namespace belno
