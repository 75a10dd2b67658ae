// A directory listing made from a search pattern such as "kernel\modules\*".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace belno {

class TDirectory {
 public:
  // Lists the pattern's directory once. The last component of `pattern` is the name
  // to match, with "*" for any run of characters and "?" for one character, letter
  // case ignored ("*.*" matches every name). A directory that cannot be read gives
  // two empty lists.
  explicit TDirectory(std::string_view pattern);

  // Names (without directory) of the matching entries that are not directories.
  const std::vector<std::string>& Files() const { return files_; }
  // Names of every subdirectory of the pattern's directory, whatever the pattern.
  const std::vector<std::string>& Directories() const { return directories_; }

 private:
  std::vector<std::string> files_;
  std::vector<std::string> directories_;
};

// True when `name` matches the wildcard `mask` ("*", "?"), ignoring letter case.
// A double-byte Shift-JIS character counts as one character.
bool MatchesWildcard(std::string_view mask, std::string_view name);

}  // namespace belno
