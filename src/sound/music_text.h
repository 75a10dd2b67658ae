// The music-text compiler: a readable text with one line per channel becomes a ".cvn"
// music file (the language is described in docs/music-text.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace belno::sound {

struct TMusicTextResult {
  bool ok = false;
  std::vector<uint8_t> cvn;  // the whole file
  std::string error;         // "line L, column C: message" when not ok
};

TMusicTextResult CompileMusicText(const std::string& text);

}  // namespace belno::sound
