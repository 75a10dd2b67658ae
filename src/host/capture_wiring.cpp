#include "host/capture_wiring.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/console.h"
#include "graphics/gif_recorder.h"
#include "graphics/screen.h"
#include "host/frame_loop.h"
#include "host/game_loop_host.h"
#include "host/screen_wiring.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/message_text.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"

namespace belno {
namespace {

namespace fs = std::filesystem;

struct CaptureState {
  std::unique_ptr<graphics::TGifRecorder> clip;  // recording now
  bool clipIsCommandLine = false;                // the --gif clip
  std::vector<std::unique_ptr<graphics::TGifRecorder>> finishing;  // F11 clips being written
  std::string gifOut;
  double lastFrameMs = -1;
  bool gifFailed = false;
  fs::path startPageDir;  // the folder of the page named on the command line
};

CaptureState& State() {
  static CaptureState state;
  return state;
}

// Said on the console (the window's) and on stderr alike.
void Tell(const std::string& text) {
  ConsolePrint(text);
  platform::PrintMessage(text);
}

std::unique_ptr<graphics::TGifRecorder> NewClip(const std::string& path) {
  const graphics::TScreen& screen = graphics::MainScreen();
  return std::make_unique<graphics::TGifRecorder>(path, screen.ClientWidth(), screen.ClientHeight());
}

void EndClip(CaptureState& s) {
  if (!s.clip) return;
  // The last frame shows until the step after it would have been drawn.
  s.clip->Finish(s.lastFrameMs + FrameLoop::kTickMs);
  if (s.clipIsCommandLine) {
    std::string error;
    if (!s.clip->Wait(error)) {
      Tell("cannot write the GIF " + error);
      s.gifFailed = true;
    }
  } else {
    s.finishing.push_back(std::move(s.clip));
  }
  s.clip.reset();
}

// F11 clips finish in the background; say so when each file is written.
void ReportFinishedClips(CaptureState& s, bool wait) {
  for (auto it = s.finishing.begin(); it != s.finishing.end();) {
    if (!wait && !(*it)->Done()) {
      ++it;
      continue;
    }
    std::string error;
    if ((*it)->Wait(error)) {
      Tell("GIF saved: " + (*it)->Path());
    } else {
      Tell("cannot write the GIF " + error);
    }
    it = s.finishing.erase(it);
  }
}

// After each drawing: the picture goes to the clip being recorded.
void OfferFrame() {
  CaptureState& s = State();
  if (!s.gifOut.empty() && !s.clip && !s.gifFailed) {
    s.clip = NewClip(s.gifOut);
    s.clipIsCommandLine = true;
    s.gifOut.clear();
  }
  const double now = platform::NowMs();
  if (s.clip) {
    const graphics::TScreen& screen = graphics::MainScreen();
    s.clip->Offer(screen.Picture(), screen.ClientRect(), now);
  }
  s.lastFrameMs = now;
  if (!s.finishing.empty()) ReportFinishedClips(s, false);
}

void SaveScreenshot() {
  std::string error;
  const std::string path = CaptureFileName("png", error);
  if (path.empty() || !graphics::MainScreen().SavePng(path, error)) {
    Tell("cannot save the screenshot: " + error);
    return;
  }
  Tell("screenshot saved: " + path);
}

void ToggleClip() {
  CaptureState& s = State();
  if (s.clip && !s.clipIsCommandLine) {
    Tell("GIF recording stopped; writing " + s.clip->Path());
    EndClip(s);
    return;
  }
  if (s.clip) return;  // the --gif clip records the whole run
  std::string error;
  const std::string path = CaptureFileName("gif", error);
  if (path.empty()) {
    Tell("cannot record a GIF: " + error);
    return;
  }
  s.clip = NewClip(path);
  s.clipIsCommandLine = false;
  Tell("GIF recording started (F11 stops it): " + path);
}

}  // namespace

std::string CaptureFileName(const std::string& extension, std::string& error) {
  // Keys work while the kernel boots, before the page named at start has loaded (and
  // made the current directory its own): a picture taken then goes beside that page.
  fs::path dir = fs::current_path();
  if (!PrjManager().ProjectFile.empty())
    dir = fs::path(platform::ToPosixPath(PrjManager().ProjectFile)).parent_path();
  else if (CurrentPageFile.empty() && !State().startPageDir.empty())
    dir = State().startPageDir;
  dir /= "captures";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + " (" + ec.message() + ")";
    return "";
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "belno-%Y%m%d-%H%M%S", &local);
  for (int n = 1; n < 1000; ++n) {
    const std::string name =
        std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + "." + extension;
    if (!fs::exists(dir / name, ec)) return (dir / name).string();
  }
  error = "no free file name in " + dir.string();
  return "";
}

void RememberStartPage(const Options& options) {
  CaptureState& s = State();
  s.startPageDir.clear();
  if (options.args.empty() || options.args[0] == "FULLSCREEN") return;
  std::error_code ec;
  const fs::path page = fs::absolute(options.args[0], ec);
  if (!ec) s.startPageDir = page.parent_path();
}

void InstallCapture(const Options& options) {
  RememberStartPage(options);
  CaptureState& s = State();
  s.gifOut = options.gifOut;
  auto previous = GameLoopHooks().draw;
  GameLoopHooks().draw = [previous] {
    if (previous) previous();
    OfferFrame();
  };
  ScreenHooks().otherKey = &HandleCaptureKey;
}

int FinishCapture() {
  CaptureState& s = State();
  EndClip(s);
  ReportFinishedClips(s, true);
  // A --gif run that never drew still owes its file.
  if (!s.gifOut.empty()) {
    Tell("cannot write the GIF " + s.gifOut + ": nothing was drawn");
    s.gifFailed = true;
  }
  return s.gifFailed ? kExitUnusable : 0;
}

bool HandleCaptureKey(const SDL_Keysym& key) {
  if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) return false;
  if (key.sym == SDLK_F12) {
    SaveScreenshot();
    return true;
  }
  if (key.sym == SDLK_F11) {
    ToggleClip();
    return true;
  }
  return false;
}

}  // namespace belno
