#include "host/program_entry.h"

#include <SDL.h>

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "base/console.h"
#include "host/capture_wiring.h"
#include "host/page_watch.h"
#include "host/boot_kernel.h"
#include "host/frame_loop.h"
#include "host/game_loop_host.h"
#include "host/graphics_wiring.h"
#include "host/input_script.h"
#include "host/input_wiring.h"
#include "host/screen_wiring.h"
#include "host/page_system.h"
#include "host/source_lines.h"
#include "host/startup.h"
#include "host/tool_windows.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/message_text.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "natives/kernel_object_natives.h"
#include "platform/fs.h"
#include "host/page_system.h"
#include "sound/sound_manager.h"
#include "resources/page_hooks.h"
#include "resources/page_loader.h"
#include "resources/placement_program.h"
#include "ui/debugger.h"
#include "ui/imgui_window.h"
#include "ui/profile_table.h"
#include "ui/splash.h"
#include "ui/splash_sdl.h"
#include "storage/host_handles.h"
#include "vm/collector.h"
#include "vm/process.h"

namespace belno {
namespace {

constexpr int kLoopTimerMs = 50;  // the debugger window's timer also runs a pass

// A headless run opens no SDL at all (a script run's picture is our own surface and its
// sound the virtual device), so that SDL and the ~50 libraries it brings are never
// loaded. What SDL would have given it is kept: SIGINT and SIGTERM, whose default
// handlers are still in place, end the run as a closed window does, so that the
// recording, the screenshot and the game's writers are completed.
volatile std::sig_atomic_t headlessQuitSignal = 0;

void OnHeadlessQuitSignal(int) {
  headlessQuitSignal = 1;
}

void CatchQuitSignals() {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act{};
    act.sa_handler = &OnHeadlessQuitSignal;
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

void ReleaseQuitSignals() {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == &OnHeadlessQuitSignal)
      std::signal(sig, SIG_DFL);
  }
}

// The screen window owns its SDL window and closes it; a headless run opened no SDL.
void CloseVideo(std::unique_ptr<TScreenHost>& screen, bool headless) {
  if (headless) {
    ReleaseQuitSignals();
    return;
  }
  screen.reset();
  SDL_Quit();
}

bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name && SDL_strcasecmp(name, n) == 0) return true;
  return false;
}

// Opens SDL's video for a windowed run. It needs a real display: SDL would otherwise
// fall back to a driver nobody can see and the player would wait for a window that is
// never shown. False after saying why.
bool OpenVideo() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const bool named = chosen && *chosen && !IsOneOf(chosen, {"dummy", "offscreen"});
  if (!named && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "belno: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "try --headless\n");
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "belno: no display available (%s); try --headless\n", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (IsOneOf(driver, {"dummy", "offscreen"})) {
    std::fprintf(stderr, "belno: no display (SDL chose the \"%s\" video driver); try --headless\n",
                 driver);
    SDL_Quit();
    return false;
  }
  return true;
}

// What the player's windows add to the game's side of the frame loop.
class PlayerLoopHost : public TGameLoopHost {
 public:
  PlayerLoopHost(SDL_Window* mainWindow, TSplash& splash, bool headless, TInputScript* input)
      : TGameLoopHost(input), mainWindow_(mainWindow), splash_(splash), headless_(headless) {}

  bool ApplicationActive() override {
    const bool active = headless_ ||
                        (SDL_GetWindowFlags(mainWindow_) & SDL_WINDOW_INPUT_FOCUS) != 0 ||
                        ui::ToolWindowHasFocus();
    Host().applicationActive = active;
    return active;
  }
  void ShowSplash(const std::string& caption) override {
    splash_.SetCaption(caption);
    splash_.Show();
  }
  // The debugger window's caption outside a break and its preemption label.
  void SetDebugCaption(const std::string& text) override {
    ui::MainDebugger().statusCaption = text;
  }
  void SetPreemptedLabel(const std::string& text) override {
    ui::MainDebugger().preemptedLabel = text;
  }

 private:
  SDL_Window* mainWindow_;
  TSplash& splash_;
  bool headless_;
};

// The windows, the frame loop and the message loop of one run.
class Player {
 public:
  Player(const Options& options, SDL_Window* mainWindow, TScreenHost* screen, TInputScript* input)
      : options_(options),
        mainWindow_(mainWindow),
        screen_(screen),
        splashView_(options.headless ? nullptr : OpenSplashView(options, mainWindow)),
        // Headless runs have no splash to look at: auto-run goes on as soon as
        // start-up has finished.
        splash_(std::unique_ptr<SplashView>(splashView_), nullptr,
                options.headless ? 0 : TSplash::kFillMs),
        loopHost_(mainWindow, splash_, options.headless, input),
        loop_(loopHost_) {
    // Without a display the boxes stay state alone: the input file answers them.
    if (!options.headless)
      toolWindows_ = std::make_unique<TToolWindows>(
          [this](const std::string& caption) { loopHost_.ShowSplash(caption); });
    ConsoleHooks().keepAlive = [this] {
      sound::TickSound();
      splash_.Tick();
    };
    ConsoleHooks().pumpMessages = [this] { PumpMessages(); };
    ConsoleHooks().suppressDraw = [] { Host().suppressDraw = true; };
    // A drag of the window's mouse runs a pass at once (never from inside one).
    InputHub().runPass = [this] {
      if (!loop_.InPass()) RunPass();
    };
  }
  ~Player() {
    ConsoleHooks().keepAlive = nullptr;
    ConsoleHooks().pumpMessages = nullptr;
    ConsoleHooks().suppressDraw = nullptr;
    InputHub().runPass = nullptr;
  }

  int Run() {
    splash_.Show();
    Paint();  // the first paint starts the system up
    sound::FirstPaintSound();
    if (exitCode_ != 0) return exitCode_;
    if (options_.headless) {
      RunHeadless();
    } else {
      RunOnDisplay();
    }
    return std::max(exitCode_, RunFailure());
  }

 private:
  static SdlSplashView* OpenSplashView(const Options& options, SDL_Window* mainWindow) {
    const bool fullScreen = !options.args.empty() && options.args[0] == "FULLSCREEN";
    return SdlSplashView::Open(mainWindow, fullScreen).release();
  }

  bool StepsDone() const {
    return Host().exitRequested || (options_.frames >= 0 && counted_ >= options_.frames);
  }

  // Every pass of the headless run is exactly one 17 ms tick, so it runs exactly
  // one step; the splash timer ticks once per pass.
  void RunHeadless() {
    while (!quit_ && !StepsDone()) {
      PumpMessages();
      splash_.Tick();
      platform::AdvanceVirtualClock(FrameLoop::kTickMs);
      RunPass();
      if (NothingToPlay()) break;
    }
  }

  // Headless play has nobody to close a window: it ends as soon as nothing is left to
  // play (no page or boot process, or the boot process ended), with the failure
  // that caused it as the exit code; not while --watch waits for a save to load the page.
  bool NothingToPlay() {
    if (loopHost_.PageChangePending() || WatchWaitsForSave()) return false;
    if (!BootProcess) {
      exitCode_ = std::max(exitCode_, kExitUnusable);
      return true;
    }
    if (!BootProcess->Halted) return false;
    if (BootProcess->Status == 2) exitCode_ = std::max(exitCode_, kExitRuntimeError);
    return true;
  }

  // The worst failure the run met: a class that did not compile, a page that could not
  // be used, a run-time error.
  static int RunFailure() {
    int code = Host().failure;
    if (UnusablePageCount > 0 || MissingGeneratorClasses > 0) code = std::max(code, kExitUnusable);
    if (AbortedProcesses > 0) code = std::max(code, kExitRuntimeError);
    return code;
  }

  // The pass is the message loop's idle work: after a stepping pass it runs again
  // at once; after an idle one the loop waits for the next event or timer. A
  // pass may run several steps, so --frames can end a little past N here.
  void RunOnDisplay() {
    double now = platform::NowMs();
    double nextLoopTimer = now + kLoopTimerMs;
    double nextSplashTick = now + TSplash::kTimerMs;
    double nextSoundTick = now + sound::TCorvane::kInterval;
    bool idle = false;
    while (!quit_ && !StepsDone()) {
      if (idle) {
        double due = nextLoopTimer;
        if (splash_.TimerEnabled()) due = std::min(due, nextSplashTick);
        due = std::min(due, nextSoundTick);
        const int wait = std::max(0, static_cast<int>(due - platform::NowMs()));
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, wait)) HandleEvent(ev);
      }
      PumpMessages();
      if (quit_) break;
      now = platform::NowMs();
      if (splash_.TimerEnabled() && now >= nextSplashTick) {
        splash_.Tick();
        nextSplashTick = now + TSplash::kTimerMs;
      }
      if (now >= nextSoundTick) {  // the synthesizer's own timer keeps sound going while idle
        sound::TimerTickSound();
        nextSoundTick = now + sound::TCorvane::kInterval;
      }
      if (now >= nextLoopTimer) {
        if (screen_) screen_->Redraw();  // the menu answers while the game draws nothing
        ui::RedrawToolWindows();
        RunPass();
        nextLoopTimer = now + kLoopTimerMs;
        if (StepsDone()) break;
      }
      idle = RunPass().done;
    }
  }

  FrameLoop::PassResult RunPass() {
    FrameLoop::PassResult r{true, 0};
    try {
      r = loop_.Pass();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
    counted_ += r.steps;
    // Until a page has made a boot process no pass can step; such passes count
    // instead, so that --frames ends the run all the same.
    if (r.steps == 0 && !loopHost_.HasBootProcess()) ++counted_;
    return r;
  }

  void Paint() {
    try {
      FirstPaint();
    } catch (const EKernelUnusable& e) {
      // Nothing can run without the kernel: say why and end.
      platform::ShowMessageBox(e.what());
      exitCode_ = 1;
      Quit();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
  }

  void PumpMessages() {
    if (options_.headless) {
      if (headlessQuitSignal) Quit();
      return;
    }
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) HandleEvent(ev);
  }

  void HandleEvent(const SDL_Event& ev) {
    // The dialogs and tool windows take their own events; the game never sees them.
    if (ui::DispatchToolWindowEvent(ev)) return;
    if (screen_) {
      screen_->HandleEvent(ev);  // the menu, then keys and the mouse rules
    } else {
      platform::ApplyInputEvent(ev);
    }
    InputHub().HandleJoystickEvent(ev);
    if (ev.type == SDL_QUIT) {
      Quit();
    } else if (ev.type == SDL_WINDOWEVENT) {
      const bool onMain = ev.window.windowID == SDL_GetWindowID(mainWindow_);
      const bool onSplash =
          splashView_ && ev.window.windowID == SDL_GetWindowID(splashView_->Window());
      if (onMain && ev.window.event == SDL_WINDOWEVENT_CLOSE) Quit();
      if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
        if (onMain) Paint();  // during start-up a paint only draws
        if (onSplash && splash_.Visible()) splashView_->Repaint();
      }
    }
  }

  void Quit() {
    quit_ = true;
    splash_.SetClosing(true);
  }

  const Options& options_;
  SDL_Window* mainWindow_;
  TScreenHost* screen_;        // null in headless runs
  SdlSplashView* splashView_;  // owned by splash_; null in headless runs
  TSplash splash_;
  PlayerLoopHost loopHost_;
  FrameLoop loop_;  // created with the windows: its time base starts now
  std::unique_ptr<TToolWindows> toolWindows_;  // null in headless runs
  int64_t counted_ = 0;
  bool quit_ = false;
  int exitCode_ = 0;
};

}  // namespace

int RunPlayer(const Options& options) {
  TInputScript input;
  if (!options.inputFile.empty()) {
    std::string error;
    if (!input.Load(options.inputFile, error)) {
      platform::PrintMessage(error);
      return kExitUnusable;
    }
  }
  Host().options = options;
  InstallPageSystem();
  if (WatchWanted(options)) InstallPageWatch();
  InputHub().Install();
  if (!options.recordFile.empty()) {
    std::string error;
    if (!InputHub().OpenRecord(options.recordFile, error)) {
      platform::PrintMessage("cannot write the record file " + error);
      return kExitUnusable;
    }
  }
  InstallGraphics(true);
  const bool fullScreen = !options.args.empty() && options.args[0] == "FULLSCREEN";
  InstallScreen(fullScreen);
  InstallCapture(options);
  // Headless play has no window to show what scripts print.
  Host().printToStdout = options.headless;
  SetConsoleEcho(options.console, options.consoleGc);
  SetTraceEcho(options.headless);
  ConsoleHooks().sourceLine = SourceLineOf;
  ConsoleHooks().generatedPlace = PlacementPlaceText;
  platform::SetMessageBoxesHeadless(true);
  platform::UseVirtualClock(options.headless);

  // A display gets the screen window; a headless run has no window and no SDL.
  std::unique_ptr<TScreenHost> screen;
  SDL_Window* window = nullptr;
  if (options.headless) {
    CatchQuitSignals();
  } else {
    if (!OpenVideo()) return kExitUnusable;
    std::string windowError;
    screen = TScreenHost::Open(
        fullScreen, [] { Host().exitRequested = true; }, windowError);
    if (screen) window = screen->Window();
    if (!window) {
      std::fprintf(stderr, "belno: cannot open the main window (%s); try --headless\n",
                   windowError.c_str());
      screen.reset();
      SDL_Quit();
      return kExitUnusable;
    }
  }
  platform::SetMessageBoxesHeadless(options.headless);
  // Headless runs read no devices: their joysticks are the input file's alone.
  if (!options.headless) InputHub().OpenJoysticks();

  std::string soundError;
  sound::TSoundSetup sound{options.headless, options.wavOut,
                           platform::ToPosixPath(platform::ExecutableDir()) + "/belno-midi"};
  if (!sound::StartSound(sound, soundError)) {
    platform::PrintMessage(soundError);
    InputHub().CloseJoysticks();
    CloseVideo(screen, options.headless);
    return kExitUnusable;
  }
  GameLoopHooks().tickSynth = &sound::TickSound;
  natives::ObjectNativeHooks().tickSynth = &sound::TickSound;
  PageHooks().pageLoading = &sound::NewPageSound;

  int exitCode;
  if (options.profile) Profiler().Reset();
  {
    Player player(options, window, screen.get(), options.inputFile.empty() ? nullptr : &input);
    exitCode = player.Run();
  }
  if (options.profile) {
    Profiler().Finish();
    std::fputs(ui::TProfileTable().Text(Profiler()).c_str(), stderr);
    std::fprintf(stderr, "belno: longest collection %.3f ms (%lld collections)\n",
                 Profiler().LongestMs(kCollectorCheckpoint),
                 static_cast<long long>(Profiler().Passes(kCollectorCheckpoint)));
  }
  // Closing the player keeps what the game's writers were given.
  storage::CloseOpenStreams();
  // Each file the run was asked to write is complete, or says why not (exit code 1).
  auto failed = [&exitCode](const char* what, const std::string& error) {
    std::fprintf(stderr, "belno: cannot write the %s %s\n", what, error.c_str());
    if (exitCode == 0) exitCode = kExitUnusable;
  };
  if (std::string error; !InputHub().CloseRecord(error)) failed("record file", error);
  InputHub().CloseJoysticks();
  if (FinishCapture() != 0 && exitCode == 0) exitCode = kExitUnusable;
  // The picture of the last step, as the window shows it.
  if (!options.screenshot.empty() && !WriteScreenshot(options.screenshot) && exitCode == 0)
    exitCode = kExitUnusable;
  // Closing the main window: the MIDI helper exits, the recording is completed.
  GameLoopHooks().tickSynth = nullptr;
  natives::ObjectNativeHooks().tickSynth = nullptr;
  PageHooks().pageLoading = nullptr;
  if (std::string error; !sound::ShutDownSound(&error)) failed("recording", error);
  CloseVideo(screen, options.headless);
  return exitCode;
}

}  // namespace belno
