// belno-midi: the player's MIDI helper. It keeps the player's MIDI contract (see
// sound/midi_contract.h) and plays through FluidSynth with a General MIDI soundfont.
//
//   belno-midi --block FILE [--render WAV]
//
// --block names the busy file: it exists while the helper cannot take commands (the
// player creates it before starting the helper; the helper removes it once it listens).
// --render makes the helper render instead of playing on the audio device: every
// message carries the player's virtual clock, and before carrying out a command the
// helper renders up to that time, so the file (16-bit stereo, 44100 Hz; "-" keeps
// nothing) lines up with the player's own recording. The helper ends on "exit", and
// when the player that started it ends.
#include <fcntl.h>
#include <fluidsynth.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sound/midi_contract.h"

namespace {

using namespace belno::sound;

volatile sig_atomic_t stopRequested = 0;
void OnSignal(int) {
  stopRequested = 1;
}

const char* const kSoundfonts[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                   "/usr/share/sounds/sf2/default-GM.sf2"};

// A 16-bit stereo 44100 Hz WAV file whose header is kept up to date.
class TRenderFile {
 public:
  bool Open(const std::string& path) {
    if (path == "-") return true;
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
  void Append(const int16_t* frames, size_t count) {
    if (!f_) return;
    std::fseek(f_, 0, SEEK_END);
    std::fwrite(frames, 4, count, f_);
    bytes_ += count * 4;
    Header();
    std::fflush(f_);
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
  FILE* f_ = nullptr;
  uint64_t bytes_ = 0;
};

class THelper {
 public:
  ~THelper() {
    StopPlayer();
    if (driver_) delete_fluid_audio_driver(driver_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    if (listener_ >= 0) close(listener_);
    if (block_) {
      munmap(block_, kMidiShareSize);
      shm_unlink(kMidiShareName);
    }
  }

  bool Start(const std::string& renderPath) {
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
    return OpenBlock() && Listen();
  }

  void Run() {
    while (!stopRequested && !exit_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      timeval tv{2, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      TMidiMessage m{};
      if (recv(c, &m, sizeof m, MSG_WAITALL) == static_cast<ssize_t>(sizeof m)) {
        const int32_t reply = Handle(m);
        send(c, &reply, sizeof reply, MSG_NOSIGNAL);
      }
      close(c);
    }
  }

 private:
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "belno-midi: %s\n", why.c_str());
    return false;
  }

  bool OpenBlock() {
    const int fd = shm_open(kMidiShareName, O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, kMidiShareSize) != 0) return Fail("cannot create the shared block");
    void* p = mmap(nullptr, kMidiShareSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return Fail("cannot map the shared block");
    block_ = static_cast<uint8_t*>(p);
    std::memset(block_, 0, kMidiShareSize);
    const int32_t pid = getpid();
    std::memcpy(block_ + kMidiPidOffset, &pid, 4);
    return true;
  }

  bool Listen() {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = MidiSocketName(getpid());
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listener_, 8) != 0)
      return Fail("cannot listen");
    return true;
  }

  // Renders up to the player's clock `ms`.
  void RenderUntil(int64_t ms) {
    if (!rendering_ || ms < 0) return;
    const int64_t us = ms * 1000;
    const int64_t target = us / 10000 * 441 + (us % 10000) * 441 / 10000;
    std::vector<int16_t> buf(2 * 512);
    while (rendered_ < target) {
      const int n = static_cast<int>(std::min<int64_t>(512, target - rendered_));
      fluid_synth_write_s16(synth_, n, buf.data(), 0, 2, buf.data(), 1, 2);
      render_.Append(buf.data(), static_cast<size_t>(n));
      rendered_ += n;
    }
  }

  void StopPlayer() {
    if (player_) {
      fluid_player_stop(player_);
      delete_fluid_player(player_);
      player_ = nullptr;
    }
    if (synth_) fluid_synth_all_sounds_off(synth_, -1);
  }

  int32_t Handle(const TMidiMessage& m) {
    RenderUntil(m.virtualMs);
    if (m.message == kPresenceMessage) return static_cast<int32_t>(m.param) + kPresenceAnswer;
    if (m.message != kCommandMessage) return 0;
    char text[kMidiTextMax + 1];
    std::memcpy(text, block_ + kMidiTextOffset, sizeof text - 1);
    text[sizeof text - 1] = '\0';
    int32_t loop = 0;
    std::memcpy(&loop, block_ + kMidiLoopOffset, 4);
    const std::string command = text;
    if (command == "exit") {
      StopPlayer();
      exit_ = true;
    } else if (command == "stop") {
      StopPlayer();
    } else if (!command.empty()) {
      StopPlayer();
      player_ = new_fluid_player(synth_);
      if (!player_ || fluid_player_add(player_, command.c_str()) != FLUID_OK) {
        std::fprintf(stderr, "belno-midi: cannot play %s\n", command.c_str());
        if (player_) delete_fluid_player(player_);
        player_ = nullptr;
        return 0;
      }
      fluid_player_set_loop(player_, loop == 1 ? -1 : 1);
      fluid_player_play(player_);
    }
    return 0;
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
  fluid_player_t* player_ = nullptr;
  uint8_t* block_ = nullptr;
  int listener_ = -1;
  bool rendering_ = false;
  bool exit_ = false;
  int64_t rendered_ = 0;
  TRenderFile render_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string blockFile, renderPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--block") blockFile = argv[i + 1];
    else if (a == "--render") renderPath = argv[i + 1];
  }
  if (blockFile.empty()) {
    std::fprintf(stderr, "usage: belno-midi --block FILE [--render WAV]\n");
    return 2;
  }
  // The helper belongs to the player that started it.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return 0;
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  signal(SIGPIPE, SIG_IGN);

  if (int fd = open(blockFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644); fd >= 0) close(fd);
  int code = 0;
  {
    THelper helper;
    if (helper.Start(renderPath)) {
      unlink(blockFile.c_str());
      std::fprintf(stderr, "belno-midi: ready (pid %d)\n", static_cast<int>(getpid()));
      helper.Run();
    } else {
      code = 1;
    }
  }
  unlink(blockFile.c_str());
  return code;
}
