// The sound device: plays the synthesizer's ring of 8-bit unsigned mono samples at
// 44100 Hz in a loop and reports how many bytes it has played since it was opened.
//
// Two devices exist: SDL audio for real output, and a virtual device whose position
// follows a clock (the headless virtual clock: 17 ms steps give 749 or 750 samples,
// the fraction carried), so headless runs produce the same samples on every machine.
// Either can record what it plays into a WAV file; time it spends closed is recorded
// as silence.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/wav_recorder.h"

namespace belno::sound {

inline constexpr int32_t kSampleRate = 44100;

// Whole samples played in `ms` milliseconds from the clock's origin.
int64_t SamplesAt(double ms);

class TSoundDevice {
 public:
  using Clock = std::function<double()>;  // milliseconds

  // Without a clock the platform clock is used.
  explicit TSoundDevice(Clock clock = nullptr);
  virtual ~TSoundDevice() = default;

  // Starts playing ring[0..length) in a loop from its first byte. On failure returns
  // false and sets `result` to the wave-out style code of the failure.
  bool Open(const uint8_t* ring, int32_t length, int32_t& result);
  void Close();
  bool IsOpen() const { return open_; }
  // Bytes played since the last opening (played samples are recorded first).
  int64_t Position();

  // The device's ring is being rewritten: the SDL device holds back its callback.
  virtual void Lock() {}
  virtual void Unlock() {}

  // Records every played sample from the next opening on (not owned; null: none).
  void SetRecorder(TWavRecorder* recorder) { recorder_ = recorder; }
  // Brings the recording up to the present and updates its header.
  void FlushRecording();
  // The reason of the last failure in the platform's words (may be empty).
  const std::string& Detail() const { return detail_; }
  // True while no real device opened and the clock plays in its place (Detail says why).
  virtual bool StandsIn() const { return false; }
  // Lines the platform's sound libraries wrote while the device opened, for the console.
  virtual std::vector<std::string> TakeMessages() { return {}; }

 protected:
  virtual bool DoOpen(const uint8_t* ring, int32_t length, int32_t& result) = 0;
  virtual void DoClose() = 0;
  virtual int64_t DoPosition() = 0;
  // Appends the samples played since the last call to `out`.
  virtual void TakePlayed(std::vector<uint8_t>& out) = 0;
  double Now() const { return clock_(); }
  bool KeepsPlayed() const { return recorder_ != nullptr; }

  std::string detail_;

 private:
  void RecordPlayed();
  void RecordSilenceUntilNow();

  Clock clock_;
  bool open_ = false;
  TWavRecorder* recorder_ = nullptr;
  bool recording_ = false;    // the first opening has happened
  double recordStartMs_ = 0;  // clock at the first opening
  std::vector<uint8_t> scratch_;
};

// A ring played by the clock alone: its position is the clock's time since opening, in
// samples. The virtual device, and the SDL device when no real one opens.
class TClockPlayback {
 public:
  void Start(const uint8_t* ring, int32_t length, double nowMs);
  void Stop() { ring_ = nullptr; }
  int64_t Position(double nowMs) const;
  // Appends the samples played up to `nowMs` that were not handed out yet.
  void Take(std::vector<uint8_t>& out, double nowMs);

 private:
  const uint8_t* ring_ = nullptr;
  int32_t length_ = 0;
  double openMs_ = 0;
  int64_t taken_ = 0;  // position up to which played samples were handed out
};

// Plays nothing: its position is the clock's time since opening, in samples.
class TVirtualSoundDevice : public TSoundDevice {
 public:
  explicit TVirtualSoundDevice(Clock clock = nullptr) : TSoundDevice(std::move(clock)) {}
  // Makes later openings fail (a device that is missing or busy), for tests.
  void SetUnavailable(bool on) { unavailable_ = on; }

 protected:
  bool DoOpen(const uint8_t* ring, int32_t length, int32_t& result) override;
  void DoClose() override;
  int64_t DoPosition() override;
  void TakePlayed(std::vector<uint8_t>& out) override;

 private:
  TClockPlayback playback_;
  bool unavailable_ = false;
};

// SDL audio: the callback copies from the looping ring and advances the position. When
// no device opens (no sound card, no sound server) the ring plays by the clock instead,
// as the virtual device plays it, so the game and a recording go on the same; later
// openings do not ask SDL again. The sound library's own complaints while SDL opens a
// device are kept for the console instead of going to stderr.
class TSdlSoundDevice : public TSoundDevice {
 public:
  explicit TSdlSoundDevice(Clock clock = nullptr) : TSoundDevice(std::move(clock)) {}
  ~TSdlSoundDevice() override;
  void Lock() override;
  void Unlock() override;
  bool StandsIn() const override { return standIn_; }
  std::vector<std::string> TakeMessages() override;

 protected:
  bool DoOpen(const uint8_t* ring, int32_t length, int32_t& result) override;
  void DoClose() override;
  int64_t DoPosition() override;
  void TakePlayed(std::vector<uint8_t>& out) override;

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  bool OpenSdl(const uint8_t* ring, int32_t length);

  uint32_t id_ = 0;
  bool initialized_ = false;  // this device started SDL's audio subsystem
  const uint8_t* ring_ = nullptr;
  int32_t length_ = 0;
  int32_t readPos_ = 0;  // next ring byte the callback copies (audio thread)
  std::atomic<int64_t> played_{0};
  std::vector<uint8_t> pending_;  // played samples not yet recorded (under the device lock)
  bool keepPlayed_ = false;
  bool standIn_ = false;  // no device opened: the clock plays the ring
  TClockPlayback playback_;
};

}  // namespace belno::sound
