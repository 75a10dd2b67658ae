// Hot reload: while a page plays, its page file, class sources and pattern sheets are
// watched; a change is taken once the file has settled (the same on two looks in a row)
// and reloads the page through the normal page-loading path (the project is opened
// again, so its classes come back from their class files and only changed sources
// compile; the placement program is rebuilt when its classes or the page changed; sheets
// are cut again when their file age changed). The window and the sound device stay.
// Before anything is unloaded every changed file is checked: one that is missing, empty,
// no page, no image or a class that does not compile is reported once and the running
// page plays on; the next good save reloads it.
#pragma once

#include <string>
#include <vector>

#include "base/host_state.h"

namespace belno {

// Whether the run watches: --watch, --no-watch, else on in windowed play of a page
// named on the command line.
bool WatchWanted(const Options& options);

// Hooks the watch into the frame loop's page changes (call after InstallPageSystem).
void InstallPageWatch();

// True after a reload that passed the checks could not start the page: the run waits for
// the next save instead of ending for want of a page.
bool WatchWaitsForSave();

// The files of the running page: the page file, then class sources and pattern sheets
// (internal paths). Exposed for tests.
std::vector<std::string> WatchedFiles();

}  // namespace belno
