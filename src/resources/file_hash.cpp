#include "resources/file_hash.h"

#include "base/text_file.h"
#include "natives/script_math.h"
#include "platform/fs.h"

namespace belno {
namespace {

constexpr uint32_t kSeedMask = 0x075BD924;
constexpr uint32_t kQuarter = 357913941;  // 2^30 div 3

constexpr uint32_t kMultiplier = 48828125u;
constexpr uint32_t kDrawMask = 0x3FFFFFFFu;

// What the generator draws for byte `b` at `index`: it starts afresh from the two (so
// bytes do not depend on each other), draws twice, and the second draw says how many
// more (one to four) go into the sum. All four are drawn and the unused ones masked
// away: no branch that guesses wrong on every other byte.
struct TByteDraws {
  uint32_t d[4];
  uint32_t count;  // 1 to 4
};

inline TByteDraws DrawsFor(uint32_t b, uint32_t index) {
  const uint32_t start = (b * index) ^ kSeedMask;
  const uint32_t second = (start * kMultiplier * kMultiplier) & kDrawMask;
  TByteDraws t;
  t.d[0] = (second * kMultiplier) & kDrawMask;
  t.d[1] = (t.d[0] * kMultiplier) & kDrawMask;
  t.d[2] = (t.d[1] * kMultiplier) & kDrawMask;
  t.d[3] = (t.d[2] * kMultiplier) & kDrawMask;
  t.count = second / kQuarter + 1;
  return t;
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
    const TByteDraws t = DrawsFor(static_cast<unsigned char>(bytes[i]), static_cast<uint32_t>(i));
    sum += t.d[0] + (t.count >= 2 ? t.d[1] : 0) + (t.count >= 3 ? t.d[2] : 0) +
           (t.count >= 4 ? t.d[3] : 0);
  }
  // The generator is left where the last byte's draws left it.
  if (!bytes.empty()) {
    const size_t last = bytes.size() - 1;
    const TByteDraws t =
        DrawsFor(static_cast<unsigned char>(bytes[last]), static_cast<uint32_t>(last));
    state = t.d[t.count - 1];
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
