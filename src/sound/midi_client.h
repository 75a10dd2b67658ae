// The player's side of the MIDI hand-off: the shared block, the messages to the helper,
// the busy file and starting the helper.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace belno::sound {

class TMidiClient {
 public:
  // `helperPath`: the helper executable (POSIX). `blockFile`: the busy file (POSIX).
  // `renderPath`: empty to play on the audio device; else the helper renders in step
  // with the virtual clock into that WAV file ("-" renders and keeps nothing).
  TMidiClient(std::string helperPath, std::string blockFile, std::string renderPath);
  ~TMidiClient();

  // Plays `posixPath` (looping when asked), starting the helper when it is not there.
  // A path longer than 1007 bytes is refused (false).
  bool Play(const std::string& posixPath, bool loop);
  void Stop();
  // Sends "exit" and waits a moment for a helper of ours to end.
  void ShutDown();

  // While the busy file exists, waits in rounds of a second, at most 11.
  void WaitMidiBlock();
  bool PlayerPresent(int tries);
  // False when the text does not fit or the block is missing.
  bool SendMidiCommand(const std::string& text, bool loop);
  bool StartHelper();
  int Starts() const { return starts_; }

 private:
  std::string helperPath_, blockFile_, renderPath_;
  pid_t child_ = -1;
  int starts_ = 0;
};

}  // namespace belno::sound
