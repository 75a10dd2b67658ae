// TWavRecorder: writes every sample the sound device plays into a WAV file (PCM, mono,
// 8-bit unsigned, 44100 Hz). Time the device spends closed is written as silence (128)
// so the recording keeps time. The header's sizes are brought up to date whenever the
// recorder is flushed and when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace belno::sound {

class TWavRecorder {
 public:
  TWavRecorder() = default;
  ~TWavRecorder();
  TWavRecorder(const TWavRecorder&) = delete;
  TWavRecorder& operator=(const TWavRecorder&) = delete;

  // Creates `posixPath` with an empty WAV; false (with a message in `error`) when it
  // cannot be written.
  bool Create(const std::string& posixPath, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }

  void Append(const uint8_t* samples, size_t count);
  void AppendSilence(int64_t count);
  int64_t Written() const { return written_; }

  void Flush();  // rewrites the sizes in the header
  void Close();

 private:
  FILE* file_ = nullptr;
  int64_t written_ = 0;
};

}  // namespace belno::sound
