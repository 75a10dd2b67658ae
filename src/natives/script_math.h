// The arithmetic behind the script math natives: sine and cosine in whole degrees from
// tables, the octant approximation of a direction, distance, floor and the script
// random generator.
#pragma once

#include <cstdint>

namespace belno::natives {

// A whole-degree angle brought into 0..359: -1 -> 359, -360 -> 0, 725 -> 5.
int32_t NormaliseDegrees(int64_t degrees);

// Entry NormaliseDegrees(degrees) of the 360-entry tables of sin(i * pi / 180) and
// cos(i * pi / 180), filled once.
double SineDegrees(int64_t degrees);
double CosineDegrees(int64_t degrees);

// The approximate direction of (x, y) in degrees, -180..180: the ratio of the smaller
// to the larger coordinate is mapped linearly onto each 45-degree octant, so the axes
// and diagonals are exact and the result is monotonic in between. (0, 0) gives 0.
double DirectionDegrees(double x, double y);

// sqrt(x * x + y * y).
double Distance(double x, double y);

// The greatest integer not above x, saturating at the int32 range; not-a-number gives 0.
int32_t FloorToInt(float x);

// The script random generator: a multiplicative congruential generator on 30 bits.
// One program-wide instance (ScriptRandom) serves the scripts, the file hashes of pages
// and the about window's identification numbers, which all move the same sequence.
class TScriptRandom {
 public:
  static constexpr uint32_t kInitialState = 123459876;  // 0x75BD924

  uint32_t State() const { return state_; }
  void SetState(uint32_t state) { state_ = state & 0x3FFFFFFF; }
  // The state of _n_randomize(seed): (seed and 0xFFFFFF) xor 123459876.
  void Randomize(int32_t seed);

  // state := (state * 48828125) and 0x3FFFFFFF; returns the new state (0..2^30-1).
  uint32_t Next();
  // Next() / 2^30 as a single in [0, 1): a value that would round up to 1 is the
  // largest single below 1.
  float NextUnit();
  // An integer 0..n-1 (0 when n < 1): c := 2^30 div n, then Next() div c until it is
  // below n. For n above 2^30, c is 1 and the results are 0..2^30-1. A state caught on
  // a short cycle of misses ends after 1000 draws with the last draw mod n.
  int32_t NextBelow(int32_t n);

 private:
  uint32_t state_ = kInitialState;
};

TScriptRandom& ScriptRandom();

}  // namespace belno::natives
