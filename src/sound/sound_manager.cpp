/*
 * Keeps one process-wide sound state behind State(): the synthesizer driver, an optional WAV
 * recorder and a MIDI helper client that is created on first use. StartSound builds the device
 * (virtual when headless, SDL otherwise), attaches the recorder and hands the device to a new
 * TCorvane. ShutDownSound takes these apart in the reverse order. PlayBgm sends a file to the
 * driver or to the helper according to its extension and records which kind is playing, so StopBgm
 * knows which one to stop. Entry points that reach the driver or the client check whether it
 * exists and do nothing when it does not.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/console.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "sound/midi_client.h"
#include "sound/wav_recorder.h"
#include "storage/stream_error.h"

namespace belno::sound {
namespace {

// All sound state of the run. The recorder is held here because the device receives only a raw
// pointer to it, so it must outlive the driver.
struct TSoundState {
  std::unique_ptr<TWavRecorder> recorder;
  std::unique_ptr<TCorvane> cv;
  std::unique_ptr<TMidiClient> midi;
  TSoundSetup setup;
  std::string programDir;  // internal form
  bool enabled = true;
  // Which player BgmKind reports as playing; StopBgm uses it to choose the player to stop.
  int32_t bgmKind = kBgmNone;
  bool bgmLoop = false;
};

// A function-local static, so the state is built on first use and every function here shares it.
TSoundState& State() {
  static TSoundState state;
  return state;
}

std::string LowerExtension(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  const size_t sep = file.find_last_of("\\/");
  // A dot before the last separator belongs to a directory name, so there is no extension:
  // "a.dir\\file" gives an empty string, while "Music\\Song.MID" gives ".mid".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string();
  std::string ext = file.substr(dot);
  // Only ASCII A-Z are lowered, by adding 32, so other bytes of a multibyte name pass through
  // unchanged.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext;
}

TMidiClient& Midi() {
  TSoundState& s = State();
  // The client is built on the first MIDI request only, so a run that never plays MIDI never
  // creates one.
  if (!s.midi) {
    const std::string kernel = platform::ToPosixPath(s.programDir + "\\Kernel");
    std::string render;
    // Headless runs render MIDI to a file beside the recording: wavOut "out.wav" gives
    // "out.wav.midi.wav", and with no wavOut the target is "-". Runs that are not headless pass an
    // empty render target.
    if (s.setup.headless) render = s.setup.wavOut.empty() ? "-" : s.setup.wavOut + ".midi.wav";
    // Said on the console and on stderr alike.
    auto report = [](const std::string& text) {
      ConsolePrint(platform::Utf8ToSjis(text));
      std::fprintf(stderr, "belno: %s\n", text.c_str());
    };
    s.midi = std::make_unique<TMidiClient>(s.setup.helperPath, kernel + "/midiBlock", render, report);
  }
  return *s.midi;
}

}  // namespace

bool StartSound(const TSoundSetup& setup, std::string& error) {
  TSoundState& s = State();
  s.setup = setup;
  s.enabled = true;
  s.bgmKind = kBgmNone;
  s.bgmLoop = false;
  std::unique_ptr<TSoundDevice> device;
  if (setup.headless) {
    device = std::make_unique<TVirtualSoundDevice>();
  } else {
    device = std::make_unique<TSdlSoundDevice>();
  }
  // The recorder is created and attached before the device is moved into the driver, because
  // afterwards only the driver holds the device. If the recorder fails, no driver is built.
  if (!setup.wavOut.empty()) {
    s.recorder = std::make_unique<TWavRecorder>();
    if (!s.recorder->Create(setup.wavOut, error)) {
      s.recorder.reset();
      return false;
    }
    device->SetRecorder(s.recorder.get());
  }
  s.cv = std::make_unique<TCorvane>(std::move(device));
  s.cv->OnDeviceError = [](const std::string& text) { ConsolePrint("sound device: " + text); };
  s.cv->OnDeviceMessage = [](const std::string& line) { ConsolePrintDetail("sound device: " + line); };
  s.cv->OnStandIn = [](const std::string& why) {
    const std::string text = "no sound device opened (" + why + "); sound is off";
    std::fprintf(stderr, "belno: %s\n", text.c_str());
    ConsolePrintShown("sound: " + text, TTraceList());  // on stderr already
  };
  return true;
}

bool ShutDownSound(std::string* error) {
  TSoundState& s = State();
  // The order matters. The helper is told to exit first. The device then flushes into the recorder
  // while both still exist. Only after the driver is gone is the recorder closed.
  ShutDownMidi();
  s.midi.reset();
  if (s.cv) s.cv->Synth().Device().FlushRecording();
  s.cv.reset();
  std::string failure;
  // With no recorder there is nothing to write, so the result is true.
  const bool ok = !s.recorder || s.recorder->Close(failure);
  if (!ok && error) *error = failure;
  s.recorder.reset();
  return ok;
}

TCorvane* CV() {
  return State().cv.get();
}

void TickSound() {
  if (TCorvane* cv = CV()) cv->Tick();
  if (TMidiClient* midi = State().midi.get()) midi->Tick();
}

void NewPageSound() {
  if (TMidiClient* midi = State().midi.get()) midi->NewPage();
}

void TimerTickSound() {
  // Unlike TickSound, the driver ticks here only once its timer is enabled.
  if (TCorvane* cv = CV(); cv && cv->TimerEnabled()) cv->Tick();
  // While no step runs (paused, a modal window), the MIDI helper's messages move on too.
  if (TMidiClient* midi = State().midi.get()) midi->Tick();
}

void LoadStartupWaveTable(const std::string& programDir) {
  // Stored even when there is no driver, because Midi() builds the helper's Kernel path from it.
  State().programDir = programDir;
  TCorvane* cv = CV();
  if (!cv) return;
  cv->SetProgramDir(programDir);
  // The program directory's own table is tried first, and the Kernel copy only when the first is
  // absent. Only the first file that exists is loaded, even when loading it fails.
  for (const char* name : {"\\tones.wdt", "\\Kernel\\tones.wdt"}) {
    const std::string path = programDir + name;
    if (platform::FileExists(path)) {
      try {
        cv->LoadWaveTable(path);
      } catch (const storage::EStreamError& e) {
        ConsolePrint(std::string("sound: ") + e.what());  // the music keeps the built-in waves
      }
      return;
    }
  }
}

void FirstPaintSound() {
  if (TCorvane* cv = CV()) {
    cv->Start();
    cv->OpenDevice(false);
  }
}

bool SoundEnabled() {
  return State().enabled;
}

void SetSoundEnabled(bool on) {
  State().enabled = on;
  if (!on) StopBgm();
}

int32_t BgmKind() {
  return State().bgmKind;
}

bool BgmLoop() {
  return State().bgmLoop;
}

void PlayBgm(const std::string& file, int loop) {
  TSoundState& s = State();
  if (!s.enabled) return;
  // A loop of -1 keeps the previous flag; 0 clears it and any other value sets it.
  if (loop >= 0) s.bgmLoop = loop != 0;
  if (!platform::FileExists(file)) return;
  const std::string ext = LowerExtension(file);
  if (ext == ".cvn") {
    if (!s.cv) return;
    s.cv->LoadMusic(file);
    s.cv->Start();
    s.bgmKind = kBgmSynth;
  } else if (ext == ".mid" || ext == ".midi") {
    // The kind is recorded before the helper path is checked, so a MIDI request without a helper
    // still counts as MIDI music.
    s.bgmKind = kBgmMidi;
    if (s.setup.helperPath.empty()) return;
    const auto real = platform::RealPosixPath(file);
    // Only a file whose real POSIX path resolves is handed to the helper.
    if (real) Midi().Play(*real, s.bgmLoop);
  }
}

void StopBgm() {
  TSoundState& s = State();
  // Only the player of the recorded kind is stopped. The kind is reset even when that player no
  // longer exists.
  if (s.bgmKind == kBgmSynth && s.cv) s.cv->StopMusic();
  if (s.bgmKind == kBgmMidi && s.midi) s.midi->Stop();
  s.bgmKind = kBgmNone;
}

void ShutDownMidi() {
  TSoundState& s = State();
  // Only a run that handed music to a helper has one to end.
  if (s.midi) s.midi->ShutDown();
}

int MidiHelperStarts() {
  return State().midi ? State().midi->Starts() : 0;
}

}  // namespace belno::sound
