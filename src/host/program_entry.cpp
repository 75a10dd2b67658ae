#include "host/program_entry.h"

#include <SDL.h>

#include <cstdio>

#include "host/console.h"
#include "host/startup.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

namespace belno {
namespace {

constexpr int kClientWidth = 560;
constexpr int kClientHeight = 400;

// Opens SDL's video; headless runs use the dummy drivers.
bool OpenVideo(bool headless) {
  if (headless) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }
  return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
}

}  // namespace

int RunPlayer(const Options& options) {
  Host().options = options;
  SetConsoleEcho(options.console);
  platform::SetMessageBoxesHeadless(true);
  platform::UseVirtualClock(options.headless);

  if (!OpenVideo(options.headless)) {
    std::fprintf(stderr, "belno: no display available (%s); try --headless\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Belno System", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        kClientWidth, kClientHeight,
                                        options.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "belno: cannot open the main window (%s); try --headless\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  platform::SetMessageBoxesHeadless(options.headless);

  int exitCode = 0;
  bool running = true;
  int64_t passes = 0;
  while (running) {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (ev.type == SDL_QUIT) running = false;
    }
    try {
      FirstPaint();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
    if (options.headless) platform::AdvanceVirtualClock(17);
    ++passes;
    if (options.frames >= 0 && passes >= options.frames) running = false;
    if (!options.headless) platform::SleepMs(17);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return exitCode;
}

}  // namespace belno
