/*
 * Streams 8-bit mono 44100 Hz samples into the stream of a TAtomicFile, writing a header with zero
 * sizes first and rewriting it with the real count on Flush and Close. Every write goes through
 * Check, which hands errno to out_; Append and Flush then do nothing more. Create must come first,
 * and Close clears file_ and returns what out_.Commit reports.
 */
#include "sound/wav_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace belno::sound {
namespace {

// Writes the low n bytes of v, least significant first; n of 2 or 4 gives the header's 16- and
// 32-bit little-endian fields.
void PutLe(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 44-byte header of an 8-bit mono 44100 Hz PCM file holding `dataBytes` samples.
void Header(uint8_t h[44], uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the samples, so
  // 1000 samples give 1036.
  PutLe(h + 4, 36 + dataBytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);      // PCM
  PutLe(h + 22, 1, 2);      // one channel
  PutLe(h + 24, 44100, 4);  // samples per second
  PutLe(h + 28, 44100, 4);  // bytes per second
  PutLe(h + 32, 1, 2);      // block align
  PutLe(h + 34, 8, 2);      // bits per sample
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, dataBytes, 4);
}

// A WAV file cannot describe more than this many bytes of samples.
constexpr int64_t kMaxData = 0xFFFFFFFFLL - 36;

}  // namespace

TWavRecorder::~TWavRecorder() {
  Close();
}

bool TWavRecorder::Create(const std::string& posixPath, std::string& error) {
  Close();
  // When Open succeeded but gave no stream, errno describes the failure, so the message is built
  // from the path and strerror; either way "cannot write " is put in front.
  if (!out_.Open(posixPath, error) || !(file_ = out_.Stream())) {
    if (out_.IsOpen()) error = posixPath + ": " + std::strerror(errno);
    error = "cannot write " + error;
    out_.Abandon();
    return false;
  }
  // The header goes out with zero sizes; Flush and Close rewrite it with the real count.
  written_ = 0;
  uint8_t h[44];
  Header(h, 0);
  Check(std::fwrite(h, 1, sizeof h, file_) == sizeof h);
  return true;
}

void TWavRecorder::Check(bool ok) {
  if (!ok) out_.Fail(errno);
}

void TWavRecorder::Append(const uint8_t* samples, size_t count) {
  if (!file_ || count == 0 || out_.Error() != 0) return;
  // Clamps so the 32-bit size in the header cannot wrap; once kMaxData is reached, count becomes 0
  // and nothing more is written.
  if (written_ + static_cast<int64_t>(count) > kMaxData) count = static_cast<size_t>(kMaxData - written_);
  Check(std::fwrite(samples, 1, count, file_) == count);
  written_ += static_cast<int64_t>(count);
}

void TWavRecorder::AppendSilence(int64_t count) {
  // One shared block of silent samples (128 is the midpoint of unsigned 8-bit); longer gaps go out
  // in pieces, so 10000 samples are written as 4096, 4096 and 1808.
  static const std::vector<uint8_t> silence(4096, 128);
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(count, 4096));
    Append(silence.data(), n);
    count -= static_cast<int64_t>(n);
  }
}

void TWavRecorder::Flush() {
  // After a failed write the header is left as it is.
  if (!file_ || out_.Error() != 0) return;
  uint8_t h[44];
  Header(h, static_cast<uint32_t>(written_));
  // Remembers the end so writing resumes after the samples once the header at offset 0 has been
  // rewritten.
  const long end = std::ftell(file_);
  Check(std::fseek(file_, 0, SEEK_SET) == 0);
  Check(std::fwrite(h, 1, sizeof h, file_) == sizeof h);
  Check(std::fseek(file_, end, SEEK_SET) == 0);
  Check(std::fflush(file_) == 0);
}

bool TWavRecorder::Close(std::string& error) {
  if (!file_) return true;
  Flush();
  // Cleared before Commit, so a second Close returns true at once.
  file_ = nullptr;
  return out_.Commit(error);
}

void TWavRecorder::Close() {
  std::string ignored;
  Close(ignored);
}

}  // namespace belno::sound
