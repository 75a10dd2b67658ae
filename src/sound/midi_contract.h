// The contract between the player and its MIDI helper `belno-midi`.
//
// The shared block is POSIX shared memory of 1024 bytes, created by the helper:
//   0  (4)  the helper's process id (its "window": the socket below is named after it)
//   4  (4)  loop flag: 1 repeat the file, 0 play once
//   8  (4)  cleared to 0 by every access of the player
//   12 (4)  cleared to 0 before a presence check
//   16 (..) command text, zero-terminated: a MIDI file path, "stop" or "exit"
// Messages travel over the abstract Unix-domain socket "BelnoMidi.<pid>": one
// TMidiMessage per connection, answered with one 32-bit reply. The presence check
// (kPresenceMessage) is answered with its value + 17; the command message
// (kCommandMessage) makes the helper carry out the command in the block.
// While the helper cannot accept commands the file "midiBlock" exists in the kernel
// directory.
#pragma once

#include <cstdint>
#include <string>

namespace belno::sound {

inline constexpr const char* kMidiShareName = "/BelnoMidiShare";
inline constexpr int32_t kMidiShareSize = 1024;
inline constexpr int32_t kMidiPidOffset = 0;
inline constexpr int32_t kMidiLoopOffset = 4;
inline constexpr int32_t kMidiClearedOffset = 8;
inline constexpr int32_t kMidiPresenceOffset = 12;
inline constexpr int32_t kMidiTextOffset = 16;
inline constexpr int32_t kMidiTextMax = 1007;  // bytes before the terminating zero
inline constexpr uint32_t kPresenceMessage = 0x0204;
inline constexpr uint32_t kCommandMessage = 0x0201;
inline constexpr int32_t kPresenceAnswer = 17;

struct TMidiMessage {
  uint32_t message;
  uint32_t param;
  // The player's clock in ms when it runs on the virtual clock; -1 in real time. A
  // rendering helper renders up to this time before it carries out the command.
  int64_t virtualMs;
};

// The socket's name in the abstract namespace (without the leading zero byte).
inline std::string MidiSocketName(int32_t pid) {
  return "BelnoMidi." + std::to_string(pid);
}

}  // namespace belno::sound
