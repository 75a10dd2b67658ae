// Hot reload: while a page plays, its page file, class sources and pattern sheets are
// watched; a change reloads the page through the normal page-loading path (the project
// is opened again, so its classes come back from their class files and only changed
// sources compile; the placement program is rebuilt when its classes or the page
// changed; sheets are cut again when their file age changed). The window and the sound
// device stay. A changed class source that does not compile is reported and the
// running page plays on.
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

// The files of the running page: the page file, then class sources and pattern sheets
// (internal paths). Exposed for tests.
std::vector<std::string> WatchedFiles();

}  // namespace belno
