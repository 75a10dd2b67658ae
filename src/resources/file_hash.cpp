#include "resources/file_hash.h"

#include "base/text_file.h"
#include "natives/script_math.h"
#include "platform/fs.h"

namespace belno {
namespace {

constexpr uint32_t kSeedMask = 0x075BD924;
constexpr uint32_t kQuarter = 357913941;  // 2^30 div 3

uint32_t Draw(uint32_t& state) {
  state = (state * 48828125u) & 0x3FFFFFFFu;
  return state;
}

// The file's extension as the system splits it: from the last "." of the last component.
std::string_view Extension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  const size_t sep = path.find_last_of("\\:");
  if (sep != std::string_view::npos && sep > dot) return {};
  return path.substr(dot);
}

}  // namespace

uint32_t HashBytes(std::string_view bytes, uint32_t& state) {
  uint32_t sum = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint32_t b = static_cast<unsigned char>(bytes[i]);
    state = (b * static_cast<uint32_t>(i)) ^ kSeedMask;
    Draw(state);
    const uint32_t k = Draw(state) / kQuarter + 1;
    for (uint32_t j = 0; j < k; ++j) sum += Draw(state);
  }
  return sum;
}

int32_t FileHash(const std::string& path) {
  if (Extension(path) == ".dll") return 0;
  std::string bytes;
  // A class source or page was mostly read just before: its bytes are taken from then.
  if (!RecentFileBytes(path, bytes) &&
      (!platform::FileExists(path) || !platform::ReadWholeFile(path, bytes)))
    return 0;
  uint32_t state = natives::ScriptRandom().State();
  const uint32_t hash = HashBytes(bytes, state);
  natives::ScriptRandom().SetState(state);
  return static_cast<int32_t>(hash);
}

}  // namespace belno
