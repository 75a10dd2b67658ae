// Host state shared by start-up, the frame loop and the windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belno {

struct Options {
  bool headless = false;  // no window and no SDL, virtual sound device and clock, printed message boxes
  bool console = false;   // copy console lines to stderr
  bool consoleGc = false;  // --console=gc: also the collector's per-object lines
  int64_t frames = -1;    // end after this many steps of the boot process (-1: never)
  std::string root;       // overrides the program directory (POSIX path as given)
  std::string inputFile;  // key events for headless runs
  std::string wavOut;     // record every sample the sound device plays (POSIX path)
  std::string screenshot;  // --screenshot: the game picture is written here as PNG at the end
  std::string recordFile;  // --record: every input event of the run is written here
  bool profile = false;    // --profile: the profiler's table goes to stderr at the end
  std::string gifOut;      // --gif: the picture of the whole run is recorded here as a GIF
  int watch = -1;          // --watch / --no-watch: reload the page when its files change
                           // (-1: on in windowed play of a page named on the command line)
  std::vector<std::string> args;  // positional arguments (argument 1 is args[0])
};

struct HostState {
  Options options;
  std::string programDir;  // internal path of the program directory, no trailing "\"
  std::string startFile;   // page to open at start; empty when none
  // Project file named on the command line (a .belnoprj, or a directory's
  // default.belnoprj): loaded at start instead of the bundled one, its start page played.
  std::string startProject;
  std::string helpFile;    // resolved help-file path
  std::string indexPage;   // "index.cmml" resolved against the program directory
  bool booting = false;
  bool booted = false;
  bool noPage = true;         // no usable page loaded yet
  bool autoRun = false;       // the debugger's auto-run box: the frame loop steps only while set
  bool suppressDraw = false;  // the main window's SuppressDraw: the frame loop does not draw
  bool applicationActive = true;  // the main window has the input focus
  // Project parameter "deactivation_disablekey"; set until a project says otherwise.
  bool keysOffWhenInactive = true;
  bool exitRequested = false;  // a script closed the main window (System.exit)
  bool printToStdout = false;  // script runs and headless play: print also to stdout
  // The worst failure of the run so far, as an exit code: kExitUnusable when a page, a
  // file or a class could not be used, kExitRuntimeError after a run-time error.
  int failure = 0;
};

// The player's exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUnusable = 1;      // a page or FILE cannot be used, a class did not compile
inline constexpr int kExitRuntimeError = 2;  // a run-time error happened
inline constexpr int kExitUsage = 64;        // the command line is wrong

HostState& Host();

// Records a failure of the run; the exit code is the worst one.
void NoteFailure(int code);

}  // namespace belno
