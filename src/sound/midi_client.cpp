#include "sound/midi_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "sound/midi_contract.h"

extern char** environ;

namespace belno::sound {
namespace {

constexpr double kStepMs = 17;  // a request holds the game at most one step
// A message left unanswered this long means a helper that is stuck: it answers at once,
// also while it renders. Only loading the soundfont (some 150 MB) delays the first
// answer, by seconds on a busy machine.
constexpr double kAnswerTimeoutMs = 10000;
constexpr double kFirstAnswerTimeoutMs = 60000;
// A rendering helper hears the player's clock at least once a second of it, so that it
// renders along with the game rather than all at the end.
constexpr double kClockEveryMs = 1000;
// At the end, a helper still rendering is waited for as long as its file grows; one
// that makes no progress for this long is ended.
constexpr double kShutdownStallMs = 10000;
constexpr double kShutdownRealTimeMs = 2000;
// The descriptors the helper finds the channel and the block on.
constexpr int kHelperChannelFd = 3;
constexpr int kHelperShareFd = 4;

void RealSleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool FileThere(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Creates the busy file without following a link or waiting on a FIFO put in its place.
void TouchBusyFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

// Waits up to `ms` for `pid` to end; true (with its status) when it was reaped.
bool ReapWithin(pid_t pid, double ms, int& status) {
  const double until = platform::WallMs() + ms;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (platform::WallMs() >= until) return false;
    RealSleepMs(1);
  }
}

}  // namespace

TMidiClient::TMidiClient(std::string helperPath, std::string blockFile, std::string renderPath,
                         std::function<void(const std::string&)> report)
    : helperPath_(std::move(helperPath)),
      blockFile_(std::move(blockFile)),
      renderPath_(std::move(renderPath)),
      report_(std::move(report)) {}

TMidiClient::~TMidiClient() {
  ShutDown();
  for (pid_t pid : unreaped_) {
    int status = 0;
    kill(pid, SIGKILL);
    ReapWithin(pid, 1000, status);
  }
}

void TMidiClient::Report(const std::string& text) const {
  if (report_) {
    report_(text);
  } else {
    std::fprintf(stderr, "belno: %s\n", text.c_str());
  }
}

void TMidiClient::WaitMidiBlock(double deadlineMs) const {
  while (FileThere(blockFile_) && platform::WallMs() < deadlineMs) RealSleepMs(1);
}

bool TMidiClient::StartHelper() {
  if (Running()) return true;
  if (failed_) return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    failed_ = true;
    Report(std::string("cannot start the MIDI helper: ") + std::strerror(errno));
    return false;
  }
  const int share = memfd_create(kMidiShareName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  void* map = MAP_FAILED;
  if (share >= 0 && ftruncate(share, kMidiShareSize) == 0) {
    fcntl(share, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    map = mmap(nullptr, kMidiShareSize, PROT_READ | PROT_WRITE, MAP_SHARED, share, 0);
  }
  // The helper's ends are moved above the numbers they get in the helper, so that
  // placing one cannot overwrite the other.
  const int helperChannel = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  const int helperShare = share >= 0 ? fcntl(share, F_DUPFD_CLOEXEC, 10) : -1;
  close(pair[1]);
  if (share >= 0) close(share);
  int rc = EMFILE;
  pid_t pid = -1;
  if (map != MAP_FAILED && helperChannel >= 0 && helperShare >= 0) {
    std::vector<std::string> args = {helperPath_, "--channel", std::to_string(kHelperChannelFd),
                                     "--share", std::to_string(kHelperShareFd), "--block",
                                     blockFile_};
    if (!renderPath_.empty()) {
      args.push_back("--render");
      args.push_back(renderPath_);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, helperChannel, kHelperChannelFd);
    posix_spawn_file_actions_adddup2(&files, helperShare, kHelperShareFd);
    // The helper starts with no signal blocked and SIGTERM at its default, whatever the
    // player has set for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The helper removes the busy file once it takes commands.
    TouchBusyFile(blockFile_);
    rc = posix_spawn(&pid, helperPath_.c_str(), &files, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
  }
  if (helperChannel >= 0) close(helperChannel);
  if (helperShare >= 0) close(helperShare);
  if (rc != 0) {
    if (map != MAP_FAILED) munmap(map, kMidiShareSize);
    close(pair[0]);
    unlink(blockFile_.c_str());
    failed_ = true;
    Report("cannot start the MIDI helper " + helperPath_ + ": " + std::strerror(rc) +
           "; MIDI music is silent until the next page");
    return false;
  }
  child_ = pid;
  channel_ = pair[0];
  block_ = static_cast<uint8_t*>(map);
  ++starts_;
  answered_ = exiting_ = awaiting_ = false;
  queue_.clear();
  // The first message makes sure that the helper keeps the contract (the answer + 17).
  QueuePresence();
  return true;
}

void TMidiClient::Queue(uint32_t message, uint32_t param, const std::string& text, bool loop) {
  const int64_t virtualMs = platform::VirtualClockInUse() ? static_cast<int64_t>(platform::NowMs()) : -1;
  queue_.push_back({message, param, text, loop, virtualMs});
}

void TMidiClient::QueuePresence() {
  Queue(kPresenceMessage, static_cast<uint32_t>(static_cast<int64_t>(platform::NowMs()) % 65536), "",
        false);
}

void TMidiClient::SendFront() {
  const TOutgoing o = queue_.front();
  queue_.pop_front();
  auto set = [this](int off, int32_t v) { std::memcpy(block_ + off, &v, 4); };
  set(kMidiLoopOffset, 0);
  set(kMidiClearedOffset, 0);
  set(kMidiTextOffset, 0);
  if (o.message == kPresenceMessage) {
    set(kMidiPresenceOffset, 0);
  } else {
    set(kMidiLoopOffset, o.loop ? 1 : 0);
    std::memcpy(block_ + kMidiTextOffset, o.text.c_str(), o.text.size() + 1);
  }
  const TMidiMessage m{o.message, o.param, o.virtualMs};
  if (send(channel_, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof m)) {
    Lost("the MIDI helper cannot be reached");
    return;
  }
  awaiting_ = true;
  expected_ = o.message == kPresenceMessage ? static_cast<int32_t>(o.param + kPresenceAnswer) : 0;
  sentAtMs_ = platform::WallMs();
  if (o.virtualMs >= 0) lastClockMs_ = static_cast<double>(o.virtualMs);
}

bool TMidiClient::Collect() {
  if (!Running()) return false;
  for (;;) {
    int32_t reply = 0;
    const ssize_t n = recv(channel_, &reply, sizeof reply, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n != static_cast<ssize_t>(sizeof reply)) {
      Lost("the MIDI helper ended");
      return false;
    }
    if (!awaiting_ || reply != expected_) {
      Lost("the MIDI helper gave a wrong answer");
      return false;
    }
    awaiting_ = false;
    answered_ = true;
  }
  if (awaiting_ && platform::WallMs() - sentAtMs_ > (answered_ ? kAnswerTimeoutMs : kFirstAnswerTimeoutMs)) {
    Lost("the MIDI helper does not answer");
    return false;
  }
  return true;
}

void TMidiClient::Pump(double deadlineMs) {
  while (Collect()) {
    if (!awaiting_ && !queue_.empty()) {
      SendFront();
      continue;
    }
    if (!awaiting_ || queue_.empty()) return;
    const double left = deadlineMs - platform::WallMs();
    if (left <= 0) return;
    pollfd p{channel_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::ceil(left)));
  }
}

void TMidiClient::Lost(const std::string& why) {
  int status = 0;
  kill(child_, SIGKILL);  // a helper that already ended keeps its exit status
  if (!ReapWithin(child_, 5, status)) {
    unreaped_.push_back(child_);
    status = 0;
  }
  if (!answered_) unlink(blockFile_.c_str());  // it never got as far as removing it
  child_ = -1;
  CloseChannel();
  if (exiting_) return;
  failed_ = true;
  // Said last: printing a console line ticks the sound, and so this client, again.
  std::string text = why;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    text += " (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
  Report(text + "; MIDI music is silent until the next page");
}

void TMidiClient::CloseChannel() {
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
  if (block_) munmap(block_, kMidiShareSize);
  block_ = nullptr;
  queue_.clear();
  awaiting_ = false;
}

void TMidiClient::ReapLeftovers() {
  for (size_t i = 0; i < unreaped_.size();) {
    int status = 0;
    const pid_t r = waitpid(unreaped_[i], &status, WNOHANG);
    if (r == unreaped_[i] || (r < 0 && errno == ECHILD)) {
      unreaped_.erase(unreaped_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool TMidiClient::Play(const std::string& posixPath, bool loop) {
  if (posixPath.size() > static_cast<size_t>(kMidiTextMax) || posixPath.find('\0') != std::string::npos)
    return false;
  const double deadline = platform::WallMs() + kStepMs;
  Collect();
  if (!StartHelper()) return false;
  WaitMidiBlock(deadline);
  return Send(posixPath, loop, deadline);
}

bool TMidiClient::SendMidiCommand(const std::string& text, bool loop) {
  return Send(text, loop, platform::WallMs() + kStepMs);
}

bool TMidiClient::Send(const std::string& text, bool loop, double deadlineMs) {
  if (text.size() > static_cast<size_t>(kMidiTextMax) || text.find('\0') != std::string::npos)
    return false;
  if (!Collect()) return false;
  Queue(kCommandMessage, 0, text, loop);
  Pump(deadlineMs);
  return true;
}

void TMidiClient::Stop() {
  if (!Collect()) return;
  const double deadline = platform::WallMs() + kStepMs;
  WaitMidiBlock(deadline);
  Send("stop", false, deadline);
}

void TMidiClient::Tick() {
  ReapLeftovers();
  if (!Collect()) return;
  if (!renderPath_.empty() && !awaiting_ && queue_.empty() && platform::VirtualClockInUse() &&
      platform::NowMs() - lastClockMs_ >= kClockEveryMs)
    QueuePresence();
  Pump(platform::WallMs());
}

void TMidiClient::NewPage() {
  failed_ = false;
}

void TMidiClient::ShutDown() {
  ReapLeftovers();
  if (!Send("exit", false, platform::WallMs() + kStepMs)) return;
  exiting_ = true;
  // A rendering helper renders the rest of the game's time before it ends: it is given
  // that time as long as its file keeps growing (and a starting one its start).
  const bool rendering = !renderPath_.empty();
  int64_t size = rendering ? FileSize(renderPath_) : -1;
  bool answered = answered_;
  double progressAt = platform::WallMs();
  while (Running()) {
    Pump(platform::WallMs() + 20);
    if (!Running()) break;
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      child_ = -1;
      CloseChannel();
      break;
    }
    const int64_t now = rendering ? FileSize(renderPath_) : -1;
    if (now != size || answered != answered_) {
      size = now;
      answered = answered_;
      progressAt = platform::WallMs();
    }
    const double patience = !answered_ ? kFirstAnswerTimeoutMs
                            : rendering ? kShutdownStallMs
                                        : kShutdownRealTimeMs;
    if (platform::WallMs() - progressAt > patience) {
      Lost("the MIDI helper did not end");
      break;
    }
    if (Running()) {
      pollfd p{channel_, POLLIN, 0};
      poll(&p, 1, 5);
    }
  }
}

}  // namespace belno::sound
