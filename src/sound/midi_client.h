// The player's side of the MIDI hand-off: the shared block, the messages to the helper,
// the busy file and starting, watching and ending the helper.
//
// The helper belongs to this client alone: the block is a memory file and the channel a
// socket pair, both handed to the helper when it starts, so no other process can find
// either. A request never holds the game longer than one step (17 ms): messages go out
// one at a time, each after the answer to the one before, and what cannot go out yet
// waits in a queue that every step (Tick) moves on. A helper that cannot start, ends or
// stops answering is reported once, reaped, and not started again before the next page.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace belno::sound {

class TMidiClient {
 public:
  // `helperPath`: the helper executable (POSIX). `blockFile`: the busy file (POSIX).
  // `renderPath`: empty to play on the audio device; else the helper renders in step
  // with the virtual clock into that WAV file ("-" renders and keeps nothing).
  // `report` gets each failure, once (without it they go to stderr).
  TMidiClient(std::string helperPath, std::string blockFile, std::string renderPath,
              std::function<void(const std::string&)> report = nullptr);
  ~TMidiClient();
  TMidiClient(const TMidiClient&) = delete;
  TMidiClient& operator=(const TMidiClient&) = delete;

  // Plays `posixPath` (looping when asked), starting the helper when it is not there.
  // A path longer than 1007 bytes is refused (false), as is any request while a helper
  // that failed waits for the next page.
  bool Play(const std::string& posixPath, bool loop);
  void Stop();
  // Sends "exit" and lets a rendering helper finish its file (as long as it makes
  // progress), then reaps it.
  void ShutDown();
  // Once a step: takes the helper's answers, sends what waits, tells a rendering helper
  // the clock, and notices and reaps a helper that ended.
  void Tick();
  // A new page: a helper that failed may be started once more.
  void NewPage();

  // Queues the command; false when the text does not fit or there is no helper.
  bool SendMidiCommand(const std::string& text, bool loop);
  int Starts() const { return starts_; }
  pid_t HelperPid() const { return child_; }

 private:
  struct TOutgoing {
    uint32_t message;
    uint32_t param;
    std::string text;
    bool loop;
    int64_t virtualMs;
  };

  bool Running() const { return child_ > 0; }
  bool StartHelper();
  // While the busy file exists, waits until `deadlineMs` (wall clock) at the latest.
  void WaitMidiBlock(double deadlineMs) const;
  bool Send(const std::string& text, bool loop, double deadlineMs);
  void Queue(uint32_t message, uint32_t param, const std::string& text, bool loop);
  void QueuePresence();
  // Sends what waits and takes answers; waits for answers until `deadlineMs` while more
  // is queued.
  void Pump(double deadlineMs);
  void SendFront();
  // Takes the answers that arrived; false when the helper is gone (or was given up).
  bool Collect();
  // Gives up the helper: killed, reaped, reported (unless it was told to exit).
  void Lost(const std::string& why);
  void CloseChannel();
  void ReapLeftovers();
  void Report(const std::string& text) const;

  std::string helperPath_, blockFile_, renderPath_;
  std::function<void(const std::string&)> report_;
  pid_t child_ = -1;
  int channel_ = -1;
  uint8_t* block_ = nullptr;
  std::deque<TOutgoing> queue_;
  bool awaiting_ = false;  // a message is out and its answer has not come
  int32_t expected_ = 0;
  double sentAtMs_ = 0;
  bool answered_ = false;  // the helper has answered once: it took commands
  bool exiting_ = false;   // "exit" was sent: the end of the channel is expected
  bool failed_ = false;    // a helper failed on this page: none is started before the next
  double lastClockMs_ = 0;
  std::vector<pid_t> unreaped_;
  int starts_ = 0;
};

}  // namespace belno::sound
