/*
 * Drives one synthesizer: it loads a wave table, music files whose channel count must equal
 * kChannels, and WAV effects, and it opens or closes the device on demand. Loaded tracks wait in
 * tracks_ and reach the synthesizer through Start. Effects are owned in wavs_ and handed out as
 * raw pointers, which stay valid until FreeWav. Most calls report through Status, and device
 * changes reach the caller through the On* callbacks.
 */
#include "sound/corvane.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/fs.h"
#include "storage/stream_error.h"

namespace belno::sound {
namespace {

using storage::EStreamError;

// Closes the file when it leaves scope, so every early return and every exception in the loaders
// releases it.
class TFile {
 public:
  explicit TFile(FILE* f) : f_(f) {}
  ~TFile() {
    if (f_) std::fclose(f_);
  }
  FILE* get() const { return f_; }

 private:
  FILE* f_;
};

// Reads exactly `n` bytes; a file that ends first is an input/output failure.
void ReadExactly(FILE* f, void* out, size_t n) {
  if (std::fread(out, 1, n, f) != n) throw EStreamError("Stream read error: unexpected end of file");
}

int32_t ReadInt32(FILE* f) {
  uint8_t b[4];
  ReadExactly(f, b, 4);
  // Little-endian: the bytes 01 00 00 00 read as 1. The top byte is widened to unsigned before its
  // shift, so it cannot overflow a signed int.
  return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

TCorvane::TCorvane(std::unique_ptr<TSoundDevice> device)
    : synth_(std::make_unique<TEnveloper>(std::move(device))) {
  synth_->SetBufferSize(kBufferSize);
  synth_->Delay = kDelay;
  FreeMusic();
  try {
    if (platform::FileExists("tones.wdt")) LoadWaveTable("tones.wdt");
  } catch (const EStreamError&) {
    // An unreadable table here leaves the built-in squares; start-up loads its own.
  }
}

TCorvane::~TCorvane() {
  while (!wavs_.empty()) FreeWav(wavs_.back().get());
  StopMusic();
  FreeMusic();
}

void TCorvane::LoadWaveTable(const std::string& path) {
  TFile f(platform::OpenFile(path, "rb"));
  if (!f.get()) throw storage::OpenError(path, errno);
  // The wave table is read first, so a file shorter than it leaves the envelopes unchanged.
  std::fread(synth_->WaveTable, 1, sizeof synth_->WaveTable, f.get());
  std::fread(synth_->EnvelopeTable, 1, sizeof synth_->EnvelopeTable, f.get());
}

int32_t TCorvane::OpenDevice(bool open) {
  // This value is kept so that OnDeviceError fires only when a working device fails. Each retry of
  // a device that already failed stays quiet.
  const bool failedBefore = synth_->DeviceError;
  if (open) {
    synth_->Open();
  } else {
    synth_->Close();
  }
  Status = synth_->DeviceError ? kStatusNoDevice : kStatusOk;
  TSoundDevice& device = synth_->Device();
  for (const std::string& line : device.TakeMessages())
    if (OnDeviceMessage) OnDeviceMessage(line);
  // standInTold_ is never cleared, so OnStandIn fires at most once for each instance.
  if (device.StandsIn() && !standInTold_) {
    standInTold_ = true;
    if (OnStandIn) OnStandIn(device.Detail());
  }
  if (Status == kStatusNoDevice && !failedBefore && OnDeviceError) {
    std::string text = synth_->LastError;
    if (!synth_->Device().Detail().empty()) text += " (" + synth_->Device().Detail() + ")";
    OnDeviceError(text);
  }
  return Status;
}

void TCorvane::Start() {
  timerEnabled_ = true;
  // When the device fails, the tracks stay unassigned and the timer stays enabled; the next Start
  // tries again.
  if (OpenDevice(true) != kStatusOk) return;
  for (int ch = 0; ch < kChannels; ++ch)
    if (tracks_[ch]) synth_->SetTrack(ch, tracks_[ch]);
}

void TCorvane::StopMusic() {
  if (!DeviceWorks()) return;
  for (int ch = 0; ch < kChannels; ++ch) synth_->StopChannel(ch);
}

void TCorvane::FreeMusic() {
  StopMusic();
  // Freed music must not play on once a failed device opens again.
  for (int ch = 0; ch < kChannels; ++ch) {
    if (tracks_[ch] && synth_->Channels[ch].Track == tracks_[ch]) synth_->StopChannel(ch);
    tracks_[ch].reset();
  }
}

int32_t TCorvane::LoadMusic(const std::string& path) {
  Status = kStatusOk;
  TFile f(platform::OpenFile(path, "rb"));
  if (!f.get()) {
    Status = kStatusNoFile;
    return Status;
  }
  // A size that cannot be read counts as 0, so any positive track length is then too long.
  const auto size = platform::FileSize(path).value_or(0);
  const int32_t version = ReadInt32(f.get());
  // This is not a failure: loading goes on, and this status is returned unless a later check
  // replaces it.
  if (version > 1200) Status = kStatusNewVersion;
  uint8_t count = 0;
  ReadExactly(f.get(), &count, 1);
  if (count != kChannels) {
    Status = kStatusBadMusic;
    return Status;
  }
  // The old tracks are dropped only after the header checks, so a file with the wrong channel
  // count leaves the previous music in place.
  FreeMusic();
  for (int ch = 0; ch < kChannels; ++ch) {
    const int32_t length = ReadInt32(f.get());
    if (length <= 0) continue;
    // Example: a 100-byte file that claims a 200-byte track is rejected, and the tracks read
    // before it are freed too.
    if (length > size) {
      Status = kStatusBadMusic;
      FreeMusic();
      return Status;
    }
    auto data = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(length));
    try {
      ReadExactly(f.get(), data->data(), data->size());
    } catch (...) {
      FreeMusic();
      throw;
    }
    tracks_[ch] = std::move(data);
  }
  return Status;
}

TWavLoader* TCorvane::LoadWav(const std::string& path) {
  // On failure the unique_ptr discards the loader, and the caller gets null.
  auto wav = std::make_unique<TWavLoader>(platform::ToPosixPath(path));
  Status = kStatusOk;
  if (wav->OpenFailed) Status = kStatusNoFile;
  // A file whose samples cannot be found is as unusable as one without a format.
  else if (wav->NoFormat || wav->NoData) Status = kStatusNoFormat;
  if (Status != kStatusOk) return nullptr;
  wavs_.push_back(std::move(wav));
  return wavs_.back().get();
}

bool TCorvane::HasWav(const TWavLoader* wav) const {
  for (const auto& w : wavs_)
    if (w.get() == wav) return true;
  return false;
}

void TCorvane::FreeWav(TWavLoader* wav) {
  // The device is closed on every call, even when `wav` is not in the list.
  OpenDevice(false);
  for (auto it = wavs_.begin(); it != wavs_.end(); ++it) {
    if (it->get() != wav) continue;
    // Effect voices still reading these samples fall silent.
    synth_->ForgetEffects(wav->Data(), wav->Data() + wav->Length);
    // LastWav then reports null instead of a freed pointer.
    if (lastWav_ == wav) lastWav_ = nullptr;
    wavs_.erase(it);
    return;
  }
}

void TCorvane::PlayWav(TWavLoader* wav, int32_t volume) {
  OpenDevice(true);
  // HasWav rejects pointers that were freed or never came from LoadWav; the device has already
  // been opened by then.
  if (Status != kStatusOk || !wav || !HasWav(wav)) return;
  synth_->PlayEffect(wav->Data(), wav->Length, volume);
  lastPlayTick_ = platform::NowMs();
  lastWav_ = wav;
}

void TCorvane::Tick() {
  if (synth_ && !synth_->DeviceError) synth_->Fill();
}

void TCorvane::SetBufferSize(int32_t v) {
  bufferSize_ = v;
  synth_->SetBufferSize(v);
}

void TCorvane::SetDelay(int32_t v) {
  // Example: with a buffer of 20000, delays from 0 to 19989 are accepted, and any other value is
  // ignored without notice.
  if (v >= 0 && v < bufferSize_ - 10) synth_->Delay = v;
}

}  // namespace belno::sound
