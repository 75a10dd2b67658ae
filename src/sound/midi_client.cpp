#include "sound/midi_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "sound/midi_contract.h"

extern char** environ;

namespace belno::sound {
namespace {

void RealSleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool FileThere(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The shared block, mapped for one access; invalid when the helper has not made it.
class TShareMap {
 public:
  TShareMap() {
    const int fd = shm_open(kMidiShareName, O_RDWR, 0);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size >= kMidiShareSize) {
      void* p = mmap(nullptr, kMidiShareSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) bytes_ = static_cast<uint8_t*>(p);
    }
    close(fd);
  }
  ~TShareMap() {
    if (bytes_) munmap(bytes_, kMidiShareSize);
  }
  bool Valid() const { return bytes_ != nullptr; }
  int32_t Get(int off) const {
    int32_t v;
    std::memcpy(&v, bytes_ + off, 4);
    return v;
  }
  void Set(int off, int32_t v) { std::memcpy(bytes_ + off, &v, 4); }
  uint8_t* Bytes() { return bytes_; }

 private:
  uint8_t* bytes_ = nullptr;
};

// Sends one message to the helper with process id `pid`; the reply, or nothing.
bool SendMessage(int32_t pid, uint32_t message, uint32_t param, int timeoutMs, int32_t& reply) {
  if (pid <= 0) return false;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = MidiSocketName(pid);
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  bool ok = false;
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
    TMidiMessage m{message, param, platform::VirtualClockInUse() ? static_cast<int64_t>(platform::NowMs()) : -1};
    if (send(s, &m, sizeof m, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof m))
      ok = recv(s, &reply, sizeof reply, MSG_WAITALL) == static_cast<ssize_t>(sizeof reply);
  }
  close(s);
  return ok;
}

}  // namespace

TMidiClient::TMidiClient(std::string helperPath, std::string blockFile, std::string renderPath)
    : helperPath_(std::move(helperPath)),
      blockFile_(std::move(blockFile)),
      renderPath_(std::move(renderPath)) {}

TMidiClient::~TMidiClient() {
  if (child_ > 0) waitpid(child_, nullptr, WNOHANG);
}

void TMidiClient::WaitMidiBlock() {
  // Rounds of a second (the status text would show for the first half), at most 11.
  for (int round = 0; round < 11 && FileThere(blockFile_); ++round)
    for (int i = 0; i < 20 && FileThere(blockFile_); ++i) RealSleepMs(50);
}

bool TMidiClient::PlayerPresent(int tries) {
  for (int i = 0; i < tries; ++i) {
    int32_t pid = 0;
    {
      TShareMap block;
      if (block.Valid()) {
        for (int off : {kMidiLoopOffset, kMidiClearedOffset, kMidiTextOffset, kMidiPresenceOffset})
          block.Set(off, 0);
        pid = block.Get(kMidiPidOffset);
      }
    }
    const uint32_t w = static_cast<uint32_t>(static_cast<int64_t>(platform::NowMs()) % 65536);
    int32_t reply = 0;
    if (SendMessage(pid, kPresenceMessage, w, 1000, reply) &&
        reply == static_cast<int32_t>(w) + kPresenceAnswer)
      return true;
    RealSleepMs(100);
  }
  return false;
}

bool TMidiClient::SendMidiCommand(const std::string& text, bool loop) {
  if (text.size() > static_cast<size_t>(kMidiTextMax) || text.find('\0') != std::string::npos)
    return false;
  int32_t pid = 0;
  {
    TShareMap block;
    if (!block.Valid()) return false;
    block.Set(kMidiLoopOffset, 0);
    block.Set(kMidiClearedOffset, 0);
    block.Set(kMidiTextOffset, 0);
    block.Set(kMidiLoopOffset, loop ? 1 : 0);
    std::memcpy(block.Bytes() + kMidiTextOffset, text.c_str(), text.size() + 1);
    pid = block.Get(kMidiPidOffset);
  }
  int32_t reply = 0;
  return SendMessage(pid, kCommandMessage, 0, 5000, reply);
}

bool TMidiClient::StartHelper() {
  // The helper removes the busy file once it accepts commands; marking it busy here
  // keeps the first command from going out before the helper is listening.
  if (int fd = open(blockFile_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644); fd >= 0) close(fd);
  std::vector<std::string> args = {helperPath_, "--block", blockFile_};
  if (!renderPath_.empty()) {
    args.push_back("--render");
    args.push_back(renderPath_);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, helperPath_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    unlink(blockFile_.c_str());
    return false;
  }
  child_ = pid;
  ++starts_;
  return true;
}

bool TMidiClient::Play(const std::string& posixPath, bool loop) {
  if (posixPath.size() > static_cast<size_t>(kMidiTextMax)) return false;
  WaitMidiBlock();
  if (!PlayerPresent(3)) {
    StartHelper();
    WaitMidiBlock();
    PlayerPresent(10);
  }
  return SendMidiCommand(posixPath, loop);
}

void TMidiClient::Stop() {
  WaitMidiBlock();
  SendMidiCommand("stop", false);
}

void TMidiClient::ShutDown() {
  SendMidiCommand("exit", false);
  if (child_ <= 0) return;
  // A helper of ours is reaped, so that what it rendered is complete when we end.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child_, nullptr, WNOHANG) == child_) {
      child_ = -1;
      return;
    }
    RealSleepMs(20);
  }
}

}  // namespace belno::sound
