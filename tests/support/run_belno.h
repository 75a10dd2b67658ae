// Runs the real `belno` executable from a test and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

struct SplitResult {
  int status;       // exit code
  std::string out;  // stdout
  std::string err;  // stderr
};

// Runs belno with `args` (a shell fragment), keeping stdout and stderr apart.
inline SplitResult RunBelnoSplit(const std::string& args) {
  char errPath[] = "/tmp/belno_stderr_XXXXXX";
  int fd = mkstemp(errPath);
  if (fd < 0) return {-1, "", "mkstemp failed"};
  close(fd);
  std::string cmd = std::string(BELNO_BINARY) + " " + args + " 2>" + errPath;
  ProcessResult r{-1, ""};
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  std::ifstream in(errPath, std::ios::binary);
  std::ostringstream err;
  err << in.rdbuf();
  std::remove(errPath);
  return {r.status, r.out, err.str()};
}

}  // namespace belno::testing
