// The sound manager: the program's one driver (the main window's CV), the sound switch,
// background music of either kind and the hand-off of MIDI music to the helper.
//
// The host starts it (StartSound) before start-up and ends it (ShutDownSound) when the
// main window closes; without it (script runs) every sound request does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "sound/corvane.h"

namespace belno::sound {

struct TSoundSetup {
  bool headless = false;    // virtual device on the virtual clock; MIDI rendered to a file
  std::string wavOut;       // POSIX path for --wav-out; empty: no recording
  std::string helperPath;   // POSIX path of belno-midi
};

// Creates the driver; false with a message when the recording cannot be written.
bool StartSound(const TSoundSetup& setup, std::string& error);
// Tells the MIDI helper to exit, finishes the recording and frees the driver.
// False with `error` ("PATH: REASON") when the --wav-out recording could not be written.
bool ShutDownSound(std::string* error = nullptr);
// The driver; null while sound is not started.
TCorvane* CV();
// CV.Tick, when there is a driver; the MIDI helper's messages move on.
void TickSound();
// A page starts loading: a MIDI helper that failed may be started once more.
void NewPageSound();
// The driver's own 50 ms timer: ticks once Start has enabled it; the MIDI helper's
// messages move on.
void TimerTickSound();
// Start-up stage one: the wave table "tones.wdt" of the program directory (internal
// form), else the one in its "Kernel" directory.
void LoadStartupWaveTable(const std::string& programDir);
// The first paint: the driver is started and its device closed again.
void FirstPaintSound();

// The sound switch (the menu's "sound" item): off stops the background music; effects
// and music requests do nothing while it is off.
bool SoundEnabled();
void SetSoundEnabled(bool on);

enum TBgmKind : int32_t { kBgmNone = 0, kBgmSynth = 1, kBgmMidi = 2 };
int32_t BgmKind();
bool BgmLoop();

// BGM.play: ".cvn" on the synthesizer, ".mid"/".midi" through the helper. `file` is
// an internal path; `loop` < 0 keeps the previous loop flag.
void PlayBgm(const std::string& file, int loop);
// Stops the background music of either kind.
void StopBgm();
// Sends "exit" to the MIDI helper.
void ShutDownMidi();
// How many times this run started the MIDI helper.
int MidiHelperStarts();

}  // namespace belno::sound
