/*
 * Plays a looping sample ring through SDL, or by a clock, and keeps a WAV recording that follows
 * the device's time. TSoundDevice wraps each subclass's open, close, position and played-sample
 * hooks. Every position query moves the played samples into the recorder, and time spent closed is
 * filled with silence. TClockPlayback derives position and played bytes from SamplesAt of the
 * clock; it serves the virtual device, and the SDL device when no real one opens. The SDL callback
 * runs on the audio thread and shares the read position, the played count and the pending samples
 * with the caller's thread.
 */
#include "sound/sound_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/clock.h"

namespace belno::sound {

int64_t SamplesAt(double ms) {
  // Whole microseconds, so that whole milliseconds convert without rounding error.
  const int64_t us = std::llround(ms * 1000.0);
  // Whole 10 ms blocks are exactly 441 samples and only the remainder is truncated, keeping
  // products small: 17 ms gives 441 + 308 = 749 samples and 34 ms gives 1323 + 176 = 1499, so the
  // next step adds 750.
  const int64_t whole = us / 10000 * 441;
  return whole + (us % 10000) * 441 / 10000;
}

TSoundDevice::TSoundDevice(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return platform::NowMs(); })) {}

bool TSoundDevice::Open(const uint8_t* ring, int32_t length, int32_t& result) {
  if (open_) return true;
  detail_.clear();
  if (!DoOpen(ring, length, result)) return false;
  // The first opening fixes the recording's origin; each later one first fills with silence the
  // time since the last sample written.
  if (recorder_) {
    if (!recording_) {
      recording_ = true;
      recordStartMs_ = Now();
    } else {
      RecordSilenceUntilNow();
    }
  }
  open_ = true;
  return true;
}

void TSoundDevice::Close() {
  if (!open_) return;
  // Records what was played while the subclass still holds its ring and device, before DoClose
  // lets them go.
  DoPosition();
  RecordPlayed();
  DoClose();
  open_ = false;
}

int64_t TSoundDevice::Position() {
  if (!open_) return 0;
  const int64_t p = DoPosition();
  // The recording stays current only as long as positions are asked for.
  RecordPlayed();
  return p;
}

void TSoundDevice::FlushRecording() {
  if (!recorder_ || !recording_) return;
  if (open_) {
    Position();
  } else {
    RecordSilenceUntilNow();
  }
  recorder_->Flush();
}

void TSoundDevice::RecordPlayed() {
  scratch_.clear();
  // Drains the played samples even without a recorder, so the handed-out mark and the pending
  // samples never build up.
  TakePlayed(scratch_);
  if (recorder_ && recording_) recorder_->Append(scratch_.data(), scratch_.size());
}

void TSoundDevice::RecordSilenceUntilNow() {
  // Closed at 1000 ms with 44100 samples written and flushed at 1500 ms, this gives 66150 - 44100
  // = 22050 samples of silence.
  const int64_t due = SamplesAt(Now() - recordStartMs_) - recorder_->Written();
  if (due > 0) recorder_->AppendSilence(due);
}

// --- Playing by the clock ----------------------------------------------------------

void TClockPlayback::Start(const uint8_t* ring, int32_t length, double nowMs) {
  ring_ = ring;
  length_ = length;
  openMs_ = nowMs;
  taken_ = 0;
}

int64_t TClockPlayback::Position(double nowMs) const {
  // Both ends are taken from the clock's origin, so each step adds exactly what SamplesAt gives
  // for the absolute times.
  return SamplesAt(nowMs) - SamplesAt(openMs_);
}

void TClockPlayback::Take(std::vector<uint8_t>& out, double nowMs) {
  if (!ring_ || length_ <= 0) return;
  const int64_t end = Position(nowMs);
  // Hands out each played byte once, wrapping around the ring; if the clock goes back, nothing is
  // added.
  for (; taken_ < end; ++taken_) out.push_back(ring_[taken_ % length_]);
}

// --- Virtual device --------------------------------------------------------------

bool TVirtualSoundDevice::DoOpen(const uint8_t* ring, int32_t length, int32_t& result) {
  if (unavailable_) {
    result = 4;  // allocated to someone else
    detail_ = "the virtual device is unavailable";
    return false;
  }
  playback_.Start(ring, length, Now());
  return true;
}

void TVirtualSoundDevice::DoClose() {
  playback_.Stop();
}

int64_t TVirtualSoundDevice::DoPosition() {
  return playback_.Position(Now());
}

void TVirtualSoundDevice::TakePlayed(std::vector<uint8_t>& out) {
  playback_.Take(out, Now());
}

// --- SDL device --------------------------------------------------------------------

TSdlSoundDevice::~TSdlSoundDevice() {
  DoClose();
}

void TSdlSoundDevice::Lock() {
  if (id_) SDL_LockAudioDevice(id_);
}

void TSdlSoundDevice::Unlock() {
  if (id_) SDL_UnlockAudioDevice(id_);
}

// SDL calls this with the device lock held, which is why pending_ is touched only here and under
// that lock in TakePlayed.
void TSdlSoundDevice::Callback(void* self, uint8_t* stream, int len) {
  auto* d = static_cast<TSdlSoundDevice*>(self);
  for (int i = 0; i < len; ++i) {
    stream[i] = d->ring_[d->readPos_];
    if (++d->readPos_ >= d->length_) d->readPos_ = 0;
  }
  if (d->keepPlayed_) d->pending_.insert(d->pending_.end(), stream, stream + len);
  // The release store pairs with the acquire load in DoPosition.
  d->played_.fetch_add(len, std::memory_order_release);
}

namespace {

// What the ALSA library reports while SDL probes its devices: without a handler of our
// own it writes every line to stderr (dozens on a machine without a sound card). The
// lines are kept here, from whichever thread, until the device hands them to the console.
std::mutex alsaMutex;
std::vector<std::string> alsaLines;

void KeepAlsaLine(const char* file, int line, const char* function, int err, const char* fmt,
                  ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to fit the 512-byte buffer.
  std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
  va_end(args);
  std::string kept = std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) +
                     ":(" + (function ? function : "") + ") " + text;
  if (err) kept += std::string(": ") + std::strerror(err < 0 ? -err : err);
  std::lock_guard<std::mutex> lock(alsaMutex);
  // Holds at most 1000 lines until TakeMessages empties them.
  if (alsaLines.size() < 1000) alsaLines.push_back(std::move(kept));
}

// Installs KeepAlsaLine in the ALSA library SDL will use, loading it first when it is
// there (SDL opens the same library later); once a run.
void QuietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
  if (!alsa) return;  // kept loaded for good: the handler must stay
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(&KeepAlsaLine);
}

}  // namespace

std::vector<std::string> TSdlSoundDevice::TakeMessages() {
  std::lock_guard<std::mutex> lock(alsaMutex);
  std::vector<std::string> lines;
  lines.swap(alsaLines);
  return lines;
}

bool TSdlSoundDevice::OpenSdl(const uint8_t* ring, int32_t length) {
  QuietAlsa();
  // Starts the audio subsystem only when nothing has; initialized_ marks that this device must
  // quit it again.
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      detail_ = SDL_GetError();
      return false;
    }
    initialized_ = true;
  }
  // Reset before the device exists, so the callback never sees a previous opening's values.
  ring_ = ring;
  length_ = length;
  readPos_ = 0;
  played_ = 0;
  pending_.clear();
  keepPlayed_ = KeepsPlayed();
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_U8;
  want.channels = 1;
  want.samples = 512;
  want.callback = &TSdlSoundDevice::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants.
  id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id_ == 0) {
    detail_ = SDL_GetError();
    if (initialized_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialized_ = false;
    }
    return false;
  }
  // SDL opens a device paused; unpausing starts the callback.
  SDL_PauseAudioDevice(id_, 0);
  return true;
}

bool TSdlSoundDevice::DoOpen(const uint8_t* ring, int32_t length, int32_t&) {
  // Returns true without a device and leaves result untouched: the clock takes over.
  if (!standIn_ && OpenSdl(ring, length)) return true;
  // No device: the clock plays the ring, and SDL is not asked again.
  if (!standIn_ && detail_.empty()) detail_ = "no audio device";
  standIn_ = true;
  playback_.Start(ring, length, Now());
  return true;
}

void TSdlSoundDevice::DoClose() {
  playback_.Stop();
  if (id_) {
    SDL_CloseAudioDevice(id_);
    id_ = 0;
  }
  if (initialized_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialized_ = false;
  }
}

int64_t TSdlSoundDevice::DoPosition() {
  if (standIn_) return playback_.Position(Now());
  // Bytes counted since OpenSdl reset the count.
  return played_.load(std::memory_order_acquire);
}

void TSdlSoundDevice::TakePlayed(std::vector<uint8_t>& out) {
  if (standIn_) {
    playback_.Take(out, Now());
    return;
  }
  if (!id_) return;
  // The lock keeps the callback from appending while the pending samples are moved out.
  SDL_LockAudioDevice(id_);
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
  SDL_UnlockAudioDevice(id_);
}

}  // namespace belno::sound
