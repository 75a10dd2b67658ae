#include "host/startup.h"

#include <cstdlib>

#include "compiler/class_compiler.h"
#include "host/console.h"
#include "host/host_state.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "storage/cookies.h"
#include "storage/paths.h"
#include "vm/script_runtime.h"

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

}  // namespace

void InitHost() {
  HostState& host = Host();
  ConsolePrint(SJ("Belnoを初期化しています"));
  host.programDir = ChooseProgramDir();
  host.startFile.clear();
  host.noPage = true;
  LoadCookies(ResolvePath("Kernel\\Cookies.ini", host.programDir));
  if (!host.options.args.empty()) {
    host.startFile = AbsoluteStartFile(host.options.args[0]);
    if (host.startFile.empty() || !platform::FileExists(host.startFile)) host.startFile.clear();
  }
  // The help file is named by the project and set in stage two.
  host.indexPage = ResolvePath("index.cmml", host.programDir);
  platform::SetCurrentDirectory(host.programDir);
}

void BootSystem() {
  // Class initialisation compiles through the compiler from here on.
  InstallCompiler();
  // Scripts run from here on: snippets, destructors, error traces.
  InstallScriptRuntime();
  // The kernel, natives, project and start page are loaded here once they exist.
  Host().booting = false;
  Host().booted = true;
}

void FirstPaint() {
  HostState& host = Host();
  if (host.booted || host.booting) {
    // Later paints only draw; a repaint lifts a SuppressDraw left by a drawing failure.
    host.suppressDraw = false;
    return;
  }
  host.booting = true;
  InitHost();
  BootSystem();
}

}  // namespace belno
