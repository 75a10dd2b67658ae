// belno-midi: the player's MIDI helper. It keeps the player's MIDI contract (see
// sound/midi_contract.h) and plays through FluidSynth with a General MIDI soundfont.
//
//   belno-midi --channel FD --share FD --block FILE [--render WAV]
//
// --channel and --share are the descriptors the player handed over when it started the
// helper: its end of the player's socket pair and the shared block. Nothing else can
// reach the helper. --block names the busy file: it exists while the helper cannot take
// commands (the player creates it before starting the helper; the helper removes it once
// it takes commands). --render makes the helper render instead of playing on the audio
// device: every message carries the player's virtual clock, and the helper renders up
// to that time before it carries out a command, so the file (16-bit stereo, 44100 Hz;
// "-" keeps nothing) lines up with the player's own recording. The helper ends on
// "exit", when the channel ends, when the player dies and on SIGTERM, at once.
#include <fcntl.h>
#include <fluidsynth.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "sound/midi_contract.h"

namespace {

using namespace belno::sound;

// The busy file, for the signal handler: removed when the helper ends before it took
// commands (afterwards it may be another helper's).
char busyFile[4096];
volatile sig_atomic_t ownsBusyFile = 0;

// SIGTERM, SIGINT and the parent-death signal end the helper at once, also in the middle
// of a render: the render file's header is brought up to date after every piece, so what
// was written stays a valid WAV file.
void OnSignal(int) {
  if (ownsBusyFile) unlink(busyFile);
  _exit(0);
}

const char* const kSoundfonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                   "/usr/share/sounds/sf2/default-GM.sf2"};

// Reads the MIDI file at `path` whole: only a regular file of at most kMidiFileMax
// bytes (a FIFO, a device or a directory would block or make no sense to the player;
// O_NONBLOCK keeps even the opening of a FIFO from waiting for a writer).
bool ReadMidiFile(const std::string& path, std::vector<char>& data, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (st.st_size > kMidiFileMax) {
    why = "larger than 64 MB";
  } else {
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);
    if (got == 0) why = "the file is empty";
  }
  close(fd);
  return why.empty();
}

// A 16-bit stereo 44100 Hz WAV file whose header is kept up to date. It holds at most
// what a WAV header can count (some 6.7 hours); later frames are not kept.
class TRenderFile {
 public:
  static constexpr uint64_t kMaxDataBytes = (0xFFFFFFFFull - 36) / 4 * 4;

  bool Open(const std::string& path) {
    if (path == "-") return true;
    path_ = path;
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) return false;
    Header();
    return true;
  }
  ~TRenderFile() {
    if (f_) {
      Header();
      std::fclose(f_);
    }
  }
  // False when nothing more is kept: no file, or the file is full.
  bool Keeps() const { return f_ && bytes_ < kMaxDataBytes; }
  void Append(const int16_t* frames, size_t count) {
    if (!Keeps()) return;
    count = static_cast<size_t>(std::min<uint64_t>(count, (kMaxDataBytes - bytes_) / 4));
    std::fseek(f_, 0, SEEK_END);
    std::fwrite(frames, 4, count, f_);
    bytes_ += count * 4;
    Header();
    std::fflush(f_);
    if (bytes_ >= kMaxDataBytes)
      std::fprintf(stderr, "belno-midi: %s is full (4 GB); the rest of the music is not kept\n",
                   path_.c_str());
  }

 private:
  void Put(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Header() {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    Put(h + 4, static_cast<uint32_t>(36 + bytes_), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put(h + 16, 16, 4);
    Put(h + 20, 1, 2);
    Put(h + 22, 2, 2);
    Put(h + 24, 44100, 4);
    Put(h + 28, 44100 * 4, 4);
    Put(h + 32, 4, 2);
    Put(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    Put(h + 40, static_cast<uint32_t>(bytes_), 4);
    std::fseek(f_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, f_);
  }
  std::string path_;
  FILE* f_ = nullptr;
  uint64_t bytes_ = 0;
};

// A command taken from the block, to be carried out at the player's time `virtualMs`.
struct TCommand {
  std::string text;
  bool loop;
  int64_t virtualMs;
};

class THelper {
 public:
  THelper(int channel, int share) : channel_(channel), share_(share) {}
  ~THelper() {
    StopPlayer();
    if (driver_) delete_fluid_audio_driver(driver_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    if (block_) munmap(block_, kMidiShareSize);
  }

  bool Start(const std::string& renderPath) {
    if (!OpenBlock() || !CheckChannel()) return false;
    rendering_ = !renderPath.empty();
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", 44100.0);
    fluid_settings_setnum(settings_, "synth.gain", 0.5);
    // Rendering advances the MIDI file by rendered samples, not by the wall clock.
    if (rendering_) fluid_settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return Fail("cannot create the synthesizer");
    bool loaded = false;
    for (const char* sf : kSoundfonts) {
      if (access(sf, R_OK) == 0 && fluid_synth_sfload(synth_, sf, 1) != FLUID_FAILED) {
        loaded = true;
        break;
      }
    }
    if (!loaded) return Fail("no General MIDI soundfont (install fluid-soundfont-gm)");
    if (rendering_) {
      if (!render_.Open(renderPath)) return Fail("cannot write " + renderPath);
    } else {
      driver_ = new_fluid_audio_driver(settings_, synth_);
      if (!driver_) std::fprintf(stderr, "belno-midi: no audio device; MIDI music stays silent\n");
    }
    return true;
  }

  // Takes messages as they come, renders between them and carries out each command at
  // its time, until "exit" or the end of the channel.
  void Run() {
    for (;;) {
      if (!TakeMessages()) return;
      while (!commands_.empty() && Due(commands_.front())) {
        Carry(commands_.front());
        commands_.pop_front();
        if (exit_) return;
      }
      if (RenderPiece()) continue;
      pollfd p{channel_, POLLIN, 0};
      poll(&p, 1, -1);
    }
  }

 private:
  static constexpr int kPiece = 512;  // frames rendered between two looks at the channel

  bool Fail(const std::string& why) {
    std::fprintf(stderr, "belno-midi: %s\n", why.c_str());
    return false;
  }

  bool OpenBlock() {
    struct stat st;
    if (fstat(share_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kMidiShareSize)
      return Fail("no shared block was handed over (--share)");
    void* p = mmap(nullptr, kMidiShareSize, PROT_READ | PROT_WRITE, MAP_SHARED, share_, 0);
    if (p == MAP_FAILED) return Fail("cannot map the shared block");
    block_ = static_cast<uint8_t*>(p);
    const int32_t pid = getpid();
    std::memcpy(block_ + kMidiPidOffset, &pid, 4);
    return true;
  }

  bool CheckChannel() {
    struct stat st;
    if (fstat(channel_, &st) != 0 || !S_ISSOCK(st.st_mode))
      return Fail("no channel to the player was handed over (--channel)");
    return true;
  }

  // Reads every message waiting on the channel and answers it at once; a command's text
  // and loop flag are taken from the block now, the player may write the next one as
  // soon as it has the answer. False when the channel has ended: the player is gone.
  bool TakeMessages() {
    for (;;) {
      TMidiMessage m{};
      const ssize_t n = recv(channel_, &m, sizeof m, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      if (n == 0) return false;
      int32_t reply = 0;
      if (n == static_cast<ssize_t>(sizeof m)) {
        if (m.message == kPresenceMessage) {
          reply = static_cast<int32_t>(m.param + kPresenceAnswer);
        } else if (m.message == kCommandMessage) {
          char text[kMidiTextMax + 1];
          std::memcpy(text, block_ + kMidiTextOffset, sizeof text - 1);
          text[sizeof text - 1] = '\0';
          int32_t loop = 0;
          std::memcpy(&loop, block_ + kMidiLoopOffset, 4);
          commands_.push_back({text, loop == 1, m.virtualMs});
        }
        target_ = std::max(target_, m.virtualMs);
      }
      send(channel_, &reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
  }

  // The frame the player's time `ms` falls on.
  static int64_t Frame(int64_t ms) {
    const int64_t us = ms * 1000;
    return us / 10000 * 441 + (us % 10000) * 441 / 10000;
  }

  bool Due(const TCommand& c) const {
    return !rendering_ || c.virtualMs < 0 || rendered_ >= Frame(c.virtualMs);
  }

  // Renders one piece towards the player's latest time (no further than the next
  // command's); false when there is nothing to render.
  bool RenderPiece() {
    if (!rendering_) return false;
    int64_t goal = Frame(target_);
    if (!commands_.empty() && commands_.front().virtualMs >= 0)
      goal = std::min(goal, Frame(commands_.front().virtualMs));
    if (rendered_ >= goal) return false;
    const int n = static_cast<int>(std::min<int64_t>(kPiece, goal - rendered_));
    if (render_.Keeps()) {
      int16_t buf[2 * kPiece];
      fluid_synth_write_s16(synth_, n, buf, 0, 2, buf, 1, 2);
      render_.Append(buf, static_cast<size_t>(n));
    }
    rendered_ += n;
    return true;
  }

  void StopPlayer() {
    if (player_) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
      player_ = nullptr;
    }
    if (synth_) fluid_synth_all_sounds_off(synth_, -1);
  }

  void Carry(const TCommand& c) {
    if (c.text == "exit") {
      StopPlayer();
      exit_ = true;
    } else if (c.text == "stop") {
      StopPlayer();
    } else if (!c.text.empty()) {
      StopPlayer();
      std::vector<char> data;
      std::string why;
      if (!ReadMidiFile(c.text, data, why)) {
        std::fprintf(stderr, "belno-midi: cannot play %s: %s\n", c.text.c_str(), why.c_str());
        return;
      }
      player_ = new_fluid_player(synth_);
      if (!player_ || fluid_player_add_mem(player_, data.data(), data.size()) != FLUID_OK) {
        std::fprintf(stderr, "belno-midi: cannot play %s\n", c.text.c_str());
        if (player_) delete_fluid_player(player_);
        player_ = nullptr;
        return;
      }
      fluid_player_set_loop(player_, c.loop ? -1 : 1);
      fluid_player_play(player_);
    }
  }

  int channel_, share_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
  fluid_player_t* player_ = nullptr;
  uint8_t* block_ = nullptr;
  std::deque<TCommand> commands_;
  bool rendering_ = false;
  bool exit_ = false;
  int64_t target_ = 0;  // the player's latest time, ms
  int64_t rendered_ = 0;
  TRenderFile render_;
};

int Descriptor(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && v >= 0 && v < 1024 ? static_cast<int>(v) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string blockFile, renderPath;
  int channel = -1, share = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--block") blockFile = argv[i + 1];
    else if (a == "--render") renderPath = argv[i + 1];
    else if (a == "--channel") channel = Descriptor(argv[i + 1]);
    else if (a == "--share") share = Descriptor(argv[i + 1]);
  }
  if (blockFile.empty() || blockFile.size() >= sizeof busyFile || channel < 0 || share < 0) {
    std::fprintf(stderr, "usage: belno-midi --channel FD --share FD --block FILE [--render WAV]\n"
                         "(the player starts it; it is not run by hand)\n");
    return 2;
  }
  std::memcpy(busyFile, blockFile.c_str(), blockFile.size() + 1);

  // The helper belongs to the player that started it: it ends with it.
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A player that died before the line above has closed its end of the channel.
  pollfd hup{channel, 0, 0};
  if (poll(&hup, 1, 0) == 1 && (hup.revents & (POLLHUP | POLLERR | POLLNVAL))) return 0;

  ownsBusyFile = 1;
  if (int fd = open(busyFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644); fd >= 0)
    close(fd);
  int code = 0;
  {
    THelper helper(channel, share);
    const bool started = helper.Start(renderPath);
    ownsBusyFile = 0;
    unlink(busyFile);
    if (started) {
      std::fprintf(stderr, "belno-midi: ready (pid %d)\n", static_cast<int>(getpid()));
      helper.Run();
    } else {
      code = 1;
    }
  }
  return code;
}
