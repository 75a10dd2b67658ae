/*
 * Holds the synthesizer's fixed pitch and sine data: one literal period per note, plus two tables
 * computed from them on the first call. The computed tables are cached in function-local statics,
 * so later calls only return a reference.
 */
#include "sound/synth_tables.h"

#include <cmath>

namespace belno::sound {

const std::array<int32_t, kNotes> kTonePeriods = {
    3421, 3228, 3047, 2876, 2715, 2562, 2419, 2283, 2155, 2034, 1920, 1812,  //
    1711, 1614, 1524, 1438, 1358, 1281, 1210, 1142, 1078, 1017, 960,  906,   //
    855,  807,  762,  719,  679,  641,  605,  571,  539,  509,  480,  453,   //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  227,   //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,   //
    107,  101,  95,   90,   85,   80,   76,   71,   67,   64,   60,   57,    //
    53,   50,   48,   45,   42,   40,   38,   36,   34,   32,   30,   28,    //
    27,   25,   24,   22,   21,   20,   19,   18,   17,   16,   15,   14,    //
};

const std::array<int32_t, kNotes>& NoteIncrement() {
  static const std::array<int32_t, kNotes> table = [] {
    std::array<int32_t, kNotes> t{};
    for (int n = 0; n < kNotes; ++n) {
      // Turns each period into a 16.16 phase step per 44100 Hz sample, truncated toward zero. A
      // longer period gives a smaller step, so the steps rise with the note number.
      const long double v = 7330908160.0L / kTonePeriods[n] * 65536.0L / 44100.0L;
      t[n] = static_cast<int32_t>(std::trunc(v));
    }
    return t;
  }();
  return table;
}

const std::array<int8_t, 2048>& SineTable() {
  static const std::array<int8_t, 2048> table = [] {
    std::array<int8_t, 2048> t{};
    for (int i = 0; i < 2048; ++i)
      t[i] = static_cast<int8_t>(std::trunc(std::sin(i * 6.2831852L / 2048) * 127));
    return t;
  }();
  return table;
}

}  // namespace belno::sound
