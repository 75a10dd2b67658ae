/*
 * Creates the player's dialog, about, profiler and debugger windows and wires them into the
 * debugger, collector, interpreter and screen hooks. The destructor resets those hooks, and the
 * hooks capture this object, so it must outlive every hooked call. During a debugger break,
 * PumpDuringBreak keeps events and windows going and records a quit request.
 */
#include "host/tool_windows.h"

#include <SDL.h>

#include "base/console.h"
#include "base/host_state.h"
#include "host/screen_wiring.h"
#include "base/paths.h"
#include "platform/fs.h"
#include "ui/about_window.h"
#include "ui/dialog_boxes.h"
#include "ui/debugger_window.h"
#include "ui/dialog_windows.h"
#include "ui/imgui_window.h"
#include "ui/profile_window.h"
#include "base/time_analyzer.h"
#include "vm/collector.h"
#include "vm/interpreter.h"
#include "ui/screen_window.h"

namespace belno {

namespace {

// Set once a quit event is seen during a break and never cleared here; the debugger's leaving hook
// reads it.
bool quitDuringBreak = false;

// One round of the player's window work during a break: the events, then the windows.
// A request to quit (the window manager, a signal) ends the break, so the program can.
void PumpDuringBreak() {
  SDL_PumpEvents();
  SDL_Event quit;
  // Peeks at the quit event without removing it, leaving it queued for the handling below.
  if (SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) quitDuringBreak = true;
  if (ConsoleHooks().pumpMessages) {
    ConsoleHooks().pumpMessages();
  } else {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) ui::DispatchToolWindowEvent(ev);
  }
  if (ConsoleHooks().keepAlive) ConsoleHooks().keepAlive();
  ui::RedrawToolWindows();
  // Waits 10 ms per round so a break loop does not spin the processor.
  SDL_Delay(10);
}

}  // namespace

struct TToolWindows::Impl {
  explicit Impl(std::function<void(const std::string&)> splash) : showSplash(std::move(splash)) {}
  std::function<void(const std::string&)> showSplash;
  ui::TDialogWindows dialogs{ui::MainInputBox(), ui::MainSelectBox()};
  ui::TAboutWindow about{[](const std::string& url) { ui::OpenWithDesktop(url); }, kHomePage};
  ui::TProfileWindow profile{Profiler()};
  // Callbacks: read and set auto-run, show the splash when given, collect garbage, reset the
  // profiler, finish profiling and show its result.
  ui::TDebuggerWindow debugger{
      ui::MainDebugger(),
      {[] { return Host().autoRun; }, [](bool on) { Host().autoRun = on; },
       [this](const std::string& caption) {
         if (showSplash) showSplash(caption);
       },
       &CollectGarbage, [] { Profiler().Reset(); },
       [this] {
         Profiler().Finish();
         profile.ShowResult();
       }}};
};

TToolWindows::TToolWindows(std::function<void(const std::string&)> showSplash)
    : impl_(std::make_unique<Impl>(std::move(showSplash))) {
  ui::TDebugger& d = ui::MainDebugger();
  // Coming up refills the resource paths, as the window's activation does.
  d.Hooks().show = [this] {
    ui::MainDebugger().ListFiles();
    impl_->debugger.Show();
  };
  // The collector's check pass lists suspicious objects in the window and shows it.
  CollectorView().clearObjectList = [] { ui::MainDebugger().ClearObjects(); };
  CollectorView().addObjectLine = [](const std::string& line) {
    ui::MainDebugger().AddObjectLine(line);
  };
  d.Hooks().pump = &PumpDuringBreak;
  // A break ends when the host asked to exit or a quit event arrived during it.
  d.Hooks().leaving = [] { return Host().exitRequested || quitDuringBreak; };
  d.Hooks().log = [](const std::string& line) { ConsolePrint(line); };
  InterpreterHooks().debugBreak = [] { ui::MainDebugger().Break(); };
  ScreenHooks().showDebugger = [] { ui::MainDebugger().Hooks().show(); };
  ScreenHooks().showAbout = [this] {
    // The about window stays closed while the system is still booting.
    if (Host().booting) return;
    impl_->about.ShowInfo(ui::CurrentAboutInfo(),
                          platform::ToPosixPath(ProgramDir() + "\\kernel\\banner.bmp"));
  };
}

TToolWindows::~TToolWindows() {
  InterpreterHooks().debugBreak = nullptr;
  // Replaces every debugger hook, not only the ones set in the constructor.
  ui::MainDebugger().Hooks() = ui::TDebuggerHooks();
  CollectorView() = TCollectorView();
  ScreenHooks().showDebugger = nullptr;
  ScreenHooks().showAbout = nullptr;
}

}  // namespace belno
