// Capture while playing: `--gif FILE` records the whole run, F11 starts and stops a
// clip, F12 saves a PNG of the picture. Clips and pictures taken with keys go into
// `captures/` beside the running project, named by date and time.
#pragma once

#include <SDL.h>

#include <string>

#include "base/host_state.h"

namespace belno {

// Hooks the recorder behind the frame loop's drawing (call after InstallScreen) and
// the keys into the screen window.
void InstallCapture(const Options& options);

// Ends every clip and waits for its file. Returns 0, or kExitUnusable when the
// `--gif` file could not be written (said on stderr).
int FinishCapture();

// F11 and F12; true when the key was one of them.
bool HandleCaptureKey(const SDL_Keysym& key);

// Takes the folder of the page named on the command line (relative to the current
// directory, which booting changes). InstallCapture does it.
void RememberStartPage(const Options& options);

// A free name "captures/belno-YYYYMMDD-HHMMSS[-N].EXT" beside the running project (or
// the page named on the command line until a page has loaded, or the current directory); the folder is created. Empty with `error` set when it cannot.
std::string CaptureFileName(const std::string& extension, std::string& error);

}  // namespace belno
