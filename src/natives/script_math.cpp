#include "natives/script_math.h"

#include <array>
#include <climits>
#include <cmath>
#include <numbers>

#include "vm/float_text.h"

namespace belno::natives {
namespace {

struct TTrigTables {
  std::array<double, 360> sine;
  std::array<double, 360> cosine;
  TTrigTables() {
    for (int i = 0; i < 360; ++i) {
      sine[i] = std::sin(i * std::numbers::pi / 180);
      cosine[i] = std::cos(i * std::numbers::pi / 180);
    }
  }
};

// Filled on the first sine or cosine: most runs (a script, a page) never ask for one, and
// 720 calls of the library at every start cost more than the rest of its set-up.
const TTrigTables& Tables() {
  static const TTrigTables tables;
  return tables;
}

// Draws of NextBelow before it gives up waiting for one in range. A miss has at most
// even odds on the generator's long cycles.
constexpr int kMaxDraws = 1000;

}  // namespace

int32_t NormaliseDegrees(int64_t degrees) {
  int64_t a = degrees;
  if (a < 0) a = 360 - ((-a) % 360);
  return static_cast<int32_t>(a % 360);
}

double SineDegrees(int64_t degrees) {
  return Tables().sine[static_cast<size_t>(NormaliseDegrees(degrees))];
}

double CosineDegrees(int64_t degrees) {
  return Tables().cosine[static_cast<size_t>(NormaliseDegrees(degrees))];
}

double DirectionDegrees(double x, double y) {
  if (std::fabs(x) < 0.0001 && std::fabs(y) < 0.0001) x = 1;
  double sign = 1;
  if (y < 0 || std::isnan(y)) {
    y = std::fabs(y);
    sign = -1;
  }
  double r;
  if (x > 0) {
    r = x > y ? y / x * 45 : 90 - x / y * 45;
  } else {
    r = -x > y ? 180 - y / (-x) * 45 : (-x) / y * 45 + 90;
  }
  return r * sign;
}

double Distance(double x, double y) {
  return std::sqrt(x * x + y * y);
}

int32_t FloorToInt(float x) {
  if (std::isnan(x)) return 0;
  const int32_t t = TruncateFloat(x);
  if (static_cast<double>(x) - t >= 0 || t == INT32_MIN) return t;
  return t - 1;
}

// --- Random numbers ----------------------------------------------------------------

void TScriptRandom::Randomize(int32_t seed) {
  state_ = (static_cast<uint32_t>(seed) & 0xFFFFFFu) ^ kInitialState;
}

uint32_t TScriptRandom::Next() {
  state_ = (state_ * 48828125u) & 0x3FFFFFFFu;
  return state_;
}

float TScriptRandom::NextUnit() {
  const auto f = static_cast<float>(Next() / 1073741824.0);
  // Singles just below 1 are 2^-24 apart: the top states would round to 1.0.
  return f < 1.0f ? f : std::nextafter(1.0f, 0.0f);
}

int32_t TScriptRandom::NextBelow(int32_t n) {
  if (n < 1) return 0;
  uint32_t c = (1u << 30) / static_cast<uint32_t>(n);
  if (c == 0) c = 1;
  // A state set from outside (page hashes, the about window) may sit on a short cycle
  // whose every draw is too large (3 * 2^28 is a fixed point); a run of that many
  // misses has no other cause, and then the last draw is folded into range.
  uint32_t q = 0;
  for (int tries = 0; tries < kMaxDraws; ++tries) {
    q = Next() / c;
    if (q < static_cast<uint32_t>(n)) return static_cast<int32_t>(q);
  }
  return static_cast<int32_t>(q % static_cast<uint32_t>(n));
}

TScriptRandom& ScriptRandom() {
  static TScriptRandom random;
  return random;
}

}  // namespace belno::natives
