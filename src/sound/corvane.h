// TCorvane: the synthesizer driver. It owns one synthesizer, the ten tracks of the
// current ".cvn" music and the loaded WAV effects, and keeps the ring fed: the frame
// loop, console lines, _n_refresh and its own 50 ms timer call Tick.
//
// The device opens on demand (music starts, an effect plays, sound is enabled) and
// closes when an effect is freed or sound is disabled. A device that fails to open sets
// status 4 and stops the filling; every later opening tries again.
//
// Music file (".cvn"), little-endian: a 4-byte version (above 1200: status 5, loaded
// all the same), a 1-byte channel count (must be 10), then per channel a 4-byte length
// L and L bytes of command stream (L <= 0: no track).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/synthesizer.h"
#include "sound/wav_loader.h"

namespace belno::sound {

enum TCorvaneStatus : int32_t {
  kStatusOk = 0,
  kStatusNoFile = 1,       // the file does not open
  kStatusNoFormat = 2,     // a WAV file without a usable format (or without samples)
  kStatusBadMusic = 3,     // channel count other than 10, or a track longer than the file
  kStatusNoDevice = 4,     // the sound device does not open
  kStatusNewVersion = 5,   // a music file newer than 1200 (loaded all the same)
};

class TCorvane {
 public:
  static constexpr int32_t kInterval = 50;       // ms of the component's own timer
  static constexpr int32_t kBufferSize = 20000;  // ring length in samples
  static constexpr int32_t kDelay = 1000;        // samples between play position and effect

  explicit TCorvane(std::unique_ptr<TSoundDevice> device);
  ~TCorvane();
  TCorvane(const TCorvane&) = delete;
  TCorvane& operator=(const TCorvane&) = delete;

  // Reads up to 3072 bytes into the wave table, then up to 512 into the envelopes; a
  // short file replaces only what it holds. A file that does not open raises
  // storage::EStreamError. `path` is an internal path.
  void LoadWaveTable(const std::string& path);
  int32_t OpenDevice(bool open);
  // Starts the loaded music (clock, tempo and channel settings carry on).
  void Start();
  void StopMusic();
  void FreeMusic();
  // Returns the status; a file that ends inside a track raises storage::EStreamError.
  int32_t LoadMusic(const std::string& path);
  // The loaded effect, or null (status 1 or 2).
  TWavLoader* LoadWav(const std::string& path);
  void FreeWav(TWavLoader* wav);
  void PlayWav(TWavLoader* wav, int32_t volume);
  void Tick();

  void SetBufferSize(int32_t v);
  void SetDelay(int32_t v);  // accepted when 0 <= v < BufferSize - 10
  void SetProgramDir(const std::string& dir) { synth_->SetProgramDir(dir); }

  // Told the failure text each time the device fails to open after it worked.
  std::function<void(const std::string&)> OnDeviceError;
  // Told once when no real device opened and the clock plays in its place (why, in the
  // platform's words), and every line the sound libraries wrote while a device opened.
  std::function<void(const std::string&)> OnStandIn;
  std::function<void(const std::string&)> OnDeviceMessage;

  int32_t Status = kStatusOk;
  bool TimerEnabled() const { return timerEnabled_; }
  void SetTimerEnabled(bool on) { timerEnabled_ = on; }
  bool HasWav(const TWavLoader* wav) const;
  TEnveloper& Synth() { return *synth_; }
  const TWavLoader* LastWav() const { return lastWav_; }
  double LastPlayTick() const { return lastPlayTick_; }

 private:
  bool DeviceWorks() const { return !synth_->DeviceError; }

  std::unique_ptr<TEnveloper> synth_;
  std::array<TTrackData, kChannels> tracks_;
  std::vector<std::unique_ptr<TWavLoader>> wavs_;
  const TWavLoader* lastWav_ = nullptr;
  double lastPlayTick_ = 0;
  int32_t bufferSize_ = kBufferSize;
  bool timerEnabled_ = false;
  bool standInTold_ = false;
};

}  // namespace belno::sound
