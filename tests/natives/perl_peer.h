// Perl as the reference for byte-string results: each input line goes to a Perl
// program as hex, one output line comes back per input line.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace belno::testing {

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Runs `perlBody` with $_ set to each input (unpacked from hex, no line end); whatever
// it prints (without a line end) is that input's result.
inline std::vector<std::string> PerlResults(const std::string& perlBody,
                                            const std::vector<std::string>& inputs) {
  char inPath[] = "/tmp/belno_natives_perl_XXXXXX";
  int fd = mkstemp(inPath);
  EXPECT_GE(fd, 0);
  FILE* in = fdopen(fd, "w");
  for (const std::string& s : inputs) std::fprintf(in, "%s\n", Hex(s).c_str());
  std::fclose(in);
  char scriptPath[] = "/tmp/belno_natives_pl_XXXXXX";
  int sfd = mkstemp(scriptPath);
  EXPECT_GE(sfd, 0);
  FILE* script = fdopen(sfd, "w");
  std::fprintf(script,
               "use strict; use warnings; no utf8; binmode STDIN; binmode STDOUT;\n"
               "while (my $line = <STDIN>) { chomp $line; local $_ = pack('H*', $line);\n"
               "%s\n print \"\\n\"; }\n",
               perlBody.c_str());
  std::fclose(script);
  std::string command = std::string("perl ") + scriptPath + " < " + inPath;
  FILE* p = popen(command.c_str(), "r");
  std::vector<std::string> out;
  std::string line;
  for (int c; (c = std::fgetc(p)) != EOF;) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  EXPECT_EQ(pclose(p), 0) << "perl failed";
  std::remove(inPath);
  std::remove(scriptPath);
  EXPECT_EQ(out.size(), inputs.size()) << "perl did not answer for every input";
  return out;
}

}  // namespace belno::testing
