#include "lang/commands.h"

#include <cstdio>

namespace belno::lang {

int TokensCommand(const std::string&) {
  std::fprintf(stderr, "belno: tokens: not available yet\n");
  return 2;
}

int ParseCommand(const std::string&) {
  std::fprintf(stderr, "belno: parse: not available yet\n");
  return 2;
}

}  // namespace belno::lang
