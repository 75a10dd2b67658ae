// The software synthesizer: ten wavetable channels and nine effect voices write 8-bit
// unsigned samples at 44100 Hz into one looping ring that the sound device plays.
//
// TSoundGenerator owns the device, the ring and the wave table; TEnveloper adds the
// music clock, the channels with their command streams, envelopes and WAV instruments,
// and the effect voices. Nothing runs on a thread of its own: the driver calls Fill,
// which rewrites exactly the part of the ring played since the previous fill, so music
// sounds one ring length after it is generated. All generation is integer arithmetic
// on fixed-point phases (32-bit phase, wave index in the top WaveBits bits).
//
// Command streams come from music files, which may come from anywhere: a command whose
// operand lies outside its table, or that the stream ends inside, stops its channel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/sound_device.h"
#include "sound/synth_tables.h"
#include "sound/wav_loader.h"

namespace belno::sound {

inline constexpr int kChannels = 10;
inline constexpr int kEffectSlots = 10;
inline constexpr int kWavInstrumentBase = 96;
inline constexpr int kWavInstruments = 16;

// The text of a wave-out style result code ("MMSYSERR_NODRIVER", "MMSYSTEM13").
std::string WaveOutErrorText(int32_t code);

class TSoundGenerator {
 public:
  static constexpr int32_t kRingCapacity = 65536;

  explicit TSoundGenerator(std::unique_ptr<TSoundDevice> device);
  virtual ~TSoundGenerator();

  // Starts the looping ring (silence) on the device; a failure records its text in
  // LastError and sets DeviceError.
  virtual void Open();
  // Stops the device and silences the ring.
  void Close();
  // Takes effect at the next Open; accepted only when 256 <= v < 60000.
  void SetBufferSize(int32_t v);

  TSoundDevice& Device() { return *device_; }

  int32_t LastResult = 0;
  std::string LastError;
  std::array<uint8_t, kRingCapacity> Samples{};
  int32_t BufferLen = 22050;
  int32_t BufferSize = 22050;
  int32_t PlayPos = 0;
  int32_t FillEnd = 0;
  int32_t WritePos = 0;
  uint8_t WaveTable[kWaveforms][kWaveLength];
  bool Opened = false;
  bool DeviceError = false;

 protected:
  std::unique_ptr<TSoundDevice> device_;
};

// One command stream, shared by the music that owns it and the channel playing it.
using TTrackData = std::shared_ptr<const std::vector<uint8_t>>;

struct TChannel {
  TTrackData Track;  // null: no stream
  int32_t Pos = 0;   // next command in Track
  int State = 1;     // 0 playing, 1 stopped, 2 waiting
  int32_t NextEvent = 0;
  uint32_t Phase = 0;
  int32_t Increment = 0;
  const uint8_t* Wave = nullptr;
  int32_t WaveBits = 5;
  int32_t Instrument = 0;
  bool OneShot = false;
  int32_t Volume = 0;
  int32_t EnvelopeSpeed = 5;
  uint16_t EnvelopePos = 0;
  int32_t Envelope = 0;
  bool Rest = false;
  bool Tie = false;
  int8_t Detune = 0;
  int32_t PortaStart = 0, PortaEnd = 0, PortaDuration = 0;
  int32_t LfoSpeed = 0, LfoDepth = 0;
  uint32_t LfoPhase = 0;
  int8_t LfoSync = 0;
};

struct TEffect {
  int32_t Remaining = 0;
  int32_t Volume = 0;
  const uint8_t* Data = nullptr;
};

class TEnveloper : public TSoundGenerator {
 public:
  explicit TEnveloper(std::unique_ptr<TSoundDevice> device);

  void Open() override;
  // Generates the samples played since the previous fill. Does nothing unless Opened.
  void Fill();
  // Attaches a stream to channel ch (0..9) and starts it at the present clock.
  void SetTrack(int ch, TTrackData stream);
  void StopChannel(int ch);
  // A synchronisation point: when no channel is left playing, every waiting channel
  // starts again at the same clock.
  void WaitChannel(int ch);
  // Mixes `length` samples of `data` at `volume`/128, starting Delay samples after the
  // play position. `data` must stay valid while the effect sounds (see ForgetEffects).
  void PlayEffect(const uint8_t* data, int32_t length, int32_t volume);
  // Stops every effect voice reading inside [begin, end) (its samples are being freed).
  void ForgetEffects(const uint8_t* begin, const uint8_t* end);
  // Loads `file` (else the program directory's file of that name) as instrument n.
  void LoadWavInstrument(const std::string& file, int n);
  // The program directory that LoadWavInstrument falls back on (internal form).
  void SetProgramDir(std::string dir) { programDir_ = std::move(dir); }

  bool JustOpened = false;
  int32_t Clock = 0;
  int64_t ClockFraction = 0;
  int32_t Tempo = 120;
  uint8_t EnvelopeTable[kEnvelopes][kEnvelopeSteps];
  std::array<std::unique_ptr<TWavLoader>, kWavInstruments> WavInstruments;
  std::array<TEffect, kEffectSlots> Effects{};
  int32_t Delay = 1000;
  std::array<TChannel, kChannels> Channels{};

 private:
  void SetInstrument(TChannel& c, int n);
  void NoteOn(TChannel& c, int n);
  void Slide(TChannel& c, int from, int to);
  void RunCommands(int ch);
  // Runs one command; false when the channel stopped (a bad or cut command included).
  bool RunCommand(int ch, int& jumps);
  int32_t MixChannel(TChannel& c, bool counted);
  void MixEffectsInto(int32_t& mix);
  uint8_t NextNoise();

  std::string programDir_;
  uint32_t noiseState_ = 0x2545F491u;
  int32_t noiseIndex_ = 0;
};

}  // namespace belno::sound
