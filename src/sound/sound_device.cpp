#include "sound/sound_device.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "platform/clock.h"

namespace belno::sound {

int64_t SamplesAt(double ms) {
  // Whole microseconds, so that whole milliseconds convert without rounding error.
  const int64_t us = std::llround(ms * 1000.0);
  const int64_t whole = us / 10000 * 441;
  return whole + (us % 10000) * 441 / 10000;
}

TSoundDevice::TSoundDevice(Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return platform::NowMs(); })) {}

bool TSoundDevice::Open(const uint8_t* ring, int32_t length, int32_t& result) {
  if (open_) return true;
  detail_.clear();
  if (!DoOpen(ring, length, result)) return false;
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
  DoPosition();
  RecordPlayed();
  DoClose();
  open_ = false;
}

int64_t TSoundDevice::Position() {
  if (!open_) return 0;
  const int64_t p = DoPosition();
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
  TakePlayed(scratch_);
  if (recorder_ && recording_) recorder_->Append(scratch_.data(), scratch_.size());
}

void TSoundDevice::RecordSilenceUntilNow() {
  const int64_t due = SamplesAt(Now() - recordStartMs_) - recorder_->Written();
  if (due > 0) recorder_->AppendSilence(due);
}

// --- Virtual device --------------------------------------------------------------

bool TVirtualSoundDevice::DoOpen(const uint8_t* ring, int32_t length, int32_t& result) {
  if (unavailable_) {
    result = 4;  // allocated to someone else
    detail_ = "the virtual device is unavailable";
    return false;
  }
  ring_ = ring;
  length_ = length;
  openMs_ = Now();
  taken_ = 0;
  return true;
}

void TVirtualSoundDevice::DoClose() {
  ring_ = nullptr;
}

int64_t TVirtualSoundDevice::DoPosition() {
  return SamplesAt(Now()) - SamplesAt(openMs_);
}

void TVirtualSoundDevice::TakePlayed(std::vector<uint8_t>& out) {
  if (!ring_ || length_ <= 0) return;
  const int64_t end = DoPosition();
  for (; taken_ < end; ++taken_) out.push_back(ring_[taken_ % length_]);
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

void TSdlSoundDevice::Callback(void* self, uint8_t* stream, int len) {
  auto* d = static_cast<TSdlSoundDevice*>(self);
  for (int i = 0; i < len; ++i) {
    stream[i] = d->ring_[d->readPos_];
    if (++d->readPos_ >= d->length_) d->readPos_ = 0;
  }
  if (d->keepPlayed_) d->pending_.insert(d->pending_.end(), stream, stream + len);
  d->played_.fetch_add(len, std::memory_order_release);
}

bool TSdlSoundDevice::DoOpen(const uint8_t* ring, int32_t length, int32_t& result) {
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      result = 6;  // no driver
      detail_ = SDL_GetError();
      return false;
    }
    initialized_ = true;
  }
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
    result = 4;  // allocated or unusable
    detail_ = SDL_GetError();
    return false;
  }
  SDL_PauseAudioDevice(id_, 0);
  return true;
}

void TSdlSoundDevice::DoClose() {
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
  return played_.load(std::memory_order_acquire);
}

void TSdlSoundDevice::TakePlayed(std::vector<uint8_t>& out) {
  if (!id_) return;
  SDL_LockAudioDevice(id_);
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
  SDL_UnlockAudioDevice(id_);
}

}  // namespace belno::sound
