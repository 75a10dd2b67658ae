// The synthesizer's fixed tables, computed once: note increments and the sine.
#pragma once

#include <array>
#include <cstdint>

namespace belno::sound {

inline constexpr int kNotes = 96;
inline constexpr int kWaveforms = 96;
inline constexpr int kWaveLength = 32;
inline constexpr int kEnvelopes = 16;
inline constexpr int kEnvelopeSteps = 32;
inline constexpr int kNoiseWaveform = 95;

// Tone periods from C of octave 1 (note 0) to B of octave 8 (note 95).
extern const std::array<int32_t, kNotes> kTonePeriods;

// Phase step per sample of each note for a 32-sample wave: note n sounds at
// 1789772.5 / (16 * period[n]) Hz.
const std::array<int32_t, kNotes>& NoteIncrement();

// sin over 2048 steps of a turn, scaled to -127..127.
const std::array<int8_t, 2048>& SineTable();

}  // namespace belno::sound
