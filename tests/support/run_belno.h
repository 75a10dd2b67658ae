// Runs the real `belno` executable from a test and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace belno::testing {

struct ProcessResult {
  int status;          // exit code
  std::string out;     // stdout, or stdout and stderr merged
};

// `args` is a shell fragment. With mergeStderr false, stderr is discarded.
inline ProcessResult RunBelno(const std::string& args, bool mergeStderr = true) {
  std::string cmd = std::string(BELNO_BINARY) + " " + args + (mergeStderr ? " 2>&1" : " 2>/dev/null");
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), out};
}

}  // namespace belno::testing
