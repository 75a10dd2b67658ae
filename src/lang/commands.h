// Command-line tools of the language front end: `belno tokens FILE`, `belno parse FILE`.
#pragma once

#include <string>

namespace belno::lang {

// Each returns the process exit code. `file` is a path as given on the command line.
int TokensCommand(const std::string& file);
int ParseCommand(const std::string& file);

}  // namespace belno::lang
