// The command line: options, sub-commands and the player's own arguments.
#pragma once

#include <string>
#include <vector>

#include "base/host_state.h"

namespace belno {

struct CommandLine {
  enum class Action { Play, Help, Version, Tool, New, Error };
  Action action = Action::Play;
  std::string tool;      // "tokens", "parse", "script", "compile"
  std::string toolFile;  // the file a tool works on; the directory of `new`
  std::string error;     // one-line message for Action::Error
  int errorCode = 64;    // exit code for Action::Error: a usage error, or 1 for a file
  Options options;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of `belno --help`.
std::string UsageText();

// Runs the whole program; returns the exit code.
int Main(int argc, char** argv);

}  // namespace belno
