// TWavRecorder: writes every sample the sound device plays into a WAV file (PCM, mono,
// 8-bit unsigned, 44100 Hz). Time the device spends closed is written as silence (128)
// so the recording keeps time. The header's sizes are brought up to date whenever the
// recorder is flushed and when it is closed. The samples go to a temporary file beside
// the target that replaces it only when the recording is closed complete: a full disk
// leaves the file that was there, and Close says why.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/atomic_file.h"

namespace belno::sound {

class TWavRecorder {
 public:
  TWavRecorder() = default;
  ~TWavRecorder();
  TWavRecorder(const TWavRecorder&) = delete;
  TWavRecorder& operator=(const TWavRecorder&) = delete;

  // Starts a WAV for `posixPath` (the temporary file beside it); false (with a message
  // in `error`) when it cannot be written.
  bool Create(const std::string& posixPath, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }

  void Append(const uint8_t* samples, size_t count);
  void AppendSilence(int64_t count);
  int64_t Written() const { return written_; }

  void Flush();  // rewrites the sizes in the header
  // Completes the file and puts it in place; false with `error` ("PATH: REASON") when
  // any write failed (the target is then as it was).
  bool Close(std::string& error);
  void Close();

 private:
  void Check(bool ok);  // a failed write is kept for Close

  platform::TAtomicFile out_;
  FILE* file_ = nullptr;  // out_'s stream
  int64_t written_ = 0;
};

}  // namespace belno::sound
