/*
 * Connects the single main form from ui::MainForm() to the player's hook tables, and handles the
 * events of its window. InstallScreen fills the frame-loop, page-loading and start-up hooks with
 * lambdas that all reach that form. TScreenHost::Open then makes a window sized to the form's
 * client area, and Connect wires the menu actions and cursor hooks to it. HandleEvent drops events
 * for other windows and lets the window take events first. What it leaves updates the key state,
 * then goes to the move, resize, close, key and mouse rules.
 */
#include "host/screen_wiring.h"

#include <sys/stat.h>

#include "host/game_loop_host.h"
#include "base/host_state.h"
#include "host/input_wiring.h"
#include "host/startup.h"
#include "platform/fs.h"
#include "platform/keyboard.h"
#include "platform/msgbox.h"
#include "resources/page_hooks.h"
#include "resources/page_loader.h"
#include "storage/cookies.h"
#include "sound/sound_manager.h"
#include "ui/input_natives.h"
#include "ui/screen_form.h"
#include "vm/globals.h"
#include "vm/process.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// Built fresh on each call, so the form always reads the current host and mode flags through its
// state pointer.
ui::TScreenState SystemState() {
  ui::TScreenState s;
  s.booting = Host().booting;
  s.booted = Host().booted;
  s.noPage = NoPage;
  s.designMode = DesignMode;
  return s;
}

bool GlobalTrue(const char* name) {
  const TValue* v = FindGlobal(name);
  // A missing global counts as false.
  return v && ValueIsTrue(v);
}

void SetStatusBar(bool on) {
  ui::MainForm().SetStatusBarVisible(on);
  // The choice is kept in a cookie; prepareScreen reads it back at start-up, and "0" hides the
  // bar.
  SetCookie("statusBar", on ? "1" : "0");
}

// F1 and the help item: the project's help file when it exists, else a web address.
void OpenHelp() {
  const std::string& help = Host().helpFile;
  struct stat st;
  const std::string posix = platform::ToPosixPath(help);
  // An existing local file wins. A value that is neither an existing file nor a web address opens
  // nothing.
  if (!help.empty() && stat(posix.c_str(), &st) == 0) {
    ui::OpenWithDesktop(posix);
  } else if (IsWebAddress(help)) {
    ui::OpenWithDesktop(help);
  }
}

std::string ProjectParam(const char* name) {
  // Gives an empty string when start-up installed no projectParam hook, so a test against "1" is
  // false.
  return StartupHooks().projectParam ? StartupHooks().projectParam(name) : std::string();
}

}  // namespace

TScreenHooks& ScreenHooks() {
  static TScreenHooks hooks;
  return hooks;
}

void InstallScreen(bool fullScreen) {
  ui::TScreenForm& form = ui::MainForm();
  form.state = &SystemState;
  form.SetFullScreen(fullScreen);
  GameLoopHooks().draw = [] { ui::MainForm().DrawAll(); };
  TPageHooks& page = PageHooks();
  page.showBusyMark = [](bool start) { ui::MainForm().ShowBusyMark(start); };
  page.clearBusyMark = [] { ui::MainForm().ClearBusyMark(); };
  page.followWindowSize = [](bool on) { ui::MainForm().followWindowSize = on; };
  page.showMainWindow = [] { ui::MainForm().Relayout(); };
  TStartupHooks& startup = StartupHooks();
  // Once booted: the resize handler, and the window's position into its globals.
  startup.layoutScreen = [] {
    ui::TScreenForm& f = ui::MainForm();
    f.Relayout();
    int32_t x = f.WindowX(), y = f.WindowY();
    // With a view attached, the view's own position replaces the form's stored one before Moved
    // records it.
    if (f.View()) f.View()->GetPosition(x, y);
    f.Moved(x, y);
  };
  startup.prepareScreen = [] {
    ui::MainForm().PrepareScreen();
    if (GetCookie("statusBar") == "0") ui::MainForm().SetStatusBarVisible(false);
  };
  // A repaint after start-up redraws, unless the page asked for seamless loading.
  startup.repaint = [] {
    // The skip applies only after boot; during boot every repaint draws.
    if (Host().booted && GlobalTrue("$_seamLessLoad")) return;
    ui::MainForm().DrawAll();
  };
}

std::unique_ptr<TScreenHost> TScreenHost::Open(bool fullScreen, std::function<void()> quit,
                                               std::string& error) {
  ui::TScreenForm& form = ui::MainForm();
  std::unique_ptr<ui::TScreenWindow> window =
      ui::TScreenWindow::Open(form.ClientWidth(), form.ClientHeight(), fullScreen, error);
  // TScreenWindow::Open has already set `error`.
  if (!window) return nullptr;
  std::unique_ptr<TScreenHost> host(new TScreenHost());
  host->window_ = std::move(window);
  host->quit_ = std::move(quit);
  // Connect needs window_ set first, because its cursor lambdas dereference it.
  host->Connect();
  return host;
}

void TScreenHost::Connect() {
  ui::TScreenWindow& w = *window_;
  ui::TScreenForm& form = ui::MainForm();
  form.SetView(&w);
  w.checks.statusBar = form.StatusBarVisible();
  w.actions.exit = [this] { Close(); };
  w.checks.sound = sound::SoundEnabled();
  w.actions.soundSwitch = [](bool on) { sound::SetSoundEnabled(on); };
  w.actions.drawMethod = [](ui::TDrawMethod m) { ui::MainForm().drawMethod = m; };
  w.actions.statusBar = &SetStatusBar;
  w.actions.help = &OpenHelp;
  w.actions.homePage = [] { ui::OpenWithDesktop(kHomePage); };
  w.actions.about = [] {
    if (ScreenHooks().showAbout) {
      ScreenHooks().showAbout();
    } else {
      platform::ShowMessageBox(std::string("Belno System ") + BELNO_VERSION_TEXT);
    }
  };
  ui::TCursorHooks& cursor = ui::CursorHooks();
  // This captures `this`, so it is valid only while the host lives; the destructor resets these
  // hooks.
  cursor.moveTo = [this](int32_t x, int32_t y) {
    int32_t ox = 0, oy = 0;
    window_->GameOrigin(ox, oy);
    // In full screen the form's screen offsets replace the window's game origin, the same rule
    // position and HandleEvent apply.
    if (ui::MainForm().FullScreen()) {
      ox = ui::MainForm().ScreenOffsetX();
      oy = ui::MainForm().ScreenOffsetY();
    }
    SDL_WarpMouseInWindow(window_->Window(), x + ox, y + oy);
  };
  cursor.show = [](bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); };
  cursor.position = [this](int32_t& x, int32_t& y) {
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window_->Window(), &wx, &wy);
    int32_t ox = 0, oy = 0;
    window_->GameOrigin(ox, oy);
    if (ui::MainForm().FullScreen()) {
      ox = ui::MainForm().ScreenOffsetX();
      oy = ui::MainForm().ScreenOffsetY();
    }
    // Global mouse minus window position minus origin. For example, global (500,300), window at
    // (100,50) and origin (8,30) give (392,220).
    x = gx - wx - ox;
    y = gy - wy - oy;
    return true;
  };
}

TScreenHost::~TScreenHost() {
  // This comes first because the cursor lambdas capture this host.
  ui::CursorHooks() = ui::TCursorHooks();
  ui::MainForm().SetView(nullptr);
}

void TScreenHost::Close() {
  sound::ShutDownMidi();  // the MIDI player is told to exit before the program ends
  if (quit_) quit_();
}

bool TScreenHost::HandleKey(const SDL_Keysym& key) {
  if (key.sym == SDLK_F3 && !(key.mod & (KMOD_CTRL | KMOD_ALT))) {
    // F3 stops or restarts stepping, except while booting, in design mode or when the
    // project forbids pausing.
    if (Host().booting || DesignMode || ProjectParam("disable_pause") == "1") return false;
    Host().autoRun = !Host().autoRun;
    return true;
  }
  if (key.sym == SDLK_F10 && (key.mod & KMOD_CTRL)) {
    // The key counts as used even when no debugger hook is set.
    if (!Host().booting && ScreenHooks().showDebugger) ScreenHooks().showDebugger();
    return true;
  }
  if (key.sym == SDLK_F1 && !(key.mod & (KMOD_CTRL | KMOD_ALT))) {
    OpenHelp();
    return true;
  }
  // False when no otherKey hook is installed.
  return ScreenHooks().otherKey && ScreenHooks().otherKey(key);
}

bool TScreenHost::HandleEvent(const SDL_Event& ev) {
  const bool onWindow = [&] {
    switch (ev.type) {
      case SDL_WINDOWEVENT:
        return ev.window.windowID == window_->WindowId();
      case SDL_MOUSEMOTION:
        return ev.motion.windowID == window_->WindowId();
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        return ev.button.windowID == window_->WindowId();
      default:
        // Events that carry no window id, such as keys, always count as this window's.
        return true;
    }
  }();
  if (!onWindow) return false;
  // When the window takes an event, the key state is not updated for it.
  if (window_->HandleEvent(ev)) return true;
  platform::ApplyInputEvent(ev);
  ui::TScreenForm& form = ui::MainForm();
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_MOVED) {
        form.Moved(ev.window.data1, ev.window.data2);
      } else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int32_t w = 0, h = 0;
        window_->GetClientSize(w, h);
        form.Resized(w, h);
      } else if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        Close();
      }
      return false;
    case SDL_KEYDOWN:
      // Repeats are skipped, so holding F3 toggles stepping only once.
      if (!ev.key.repeat) HandleKey(ev.key.keysym);
      return false;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int32_t ox = 0, oy = 0;
      window_->GameOrigin(ox, oy);
      if (form.FullScreen()) {
        ox = form.ScreenOffsetX();
        oy = form.ScreenOffsetY();
      }
      // Presses belong to the picture; the status bar and the borders are not the game's.
      if (ev.type == SDL_MOUSEBUTTONDOWN) {
        const int32_t x = ev.button.x - ox, y = ev.button.y - oy;
        // For example, with origin (0,20) and a client width of 640, a press at x=700 gives 700 ≥
        // 640 and is dropped.
        if (x < 0 || y < 0 || x >= form.ClientWidth() || y >= form.UsableClientHeight())
          return false;
      } else if (ev.type == SDL_MOUSEBUTTONUP) {
        // ... and so are the releases of presses they took.
        const bool held = ev.button.button == SDL_BUTTON_LEFT    ? ui::MainMouse().LeftDown()
                          : ev.button.button == SDL_BUTTON_RIGHT ? ui::MainMouse().RightDown()
                                                                 : false;
        // Releases of buttons other than left and right are always dropped. Left and right
        // releases pass only while the mouse still reports them held.
        if (!held) return false;
      }
      // The origin is passed so the hub can turn window coordinates into game coordinates.
      InputHub().HandleWindowEvent(ev, ox, oy);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace belno
