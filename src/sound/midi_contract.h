// The contract between the player and its MIDI helper `belno-midi`.
//
// The helper belongs to the player that starts it and has no name another process could
// find. The player makes the shared block, an anonymous memory file (memfd) of 1024
// bytes, and a connected pair of sockets, and hands the block and one socket to the
// helper when it starts it (`--share FD --channel FD`):
//   0  (4)  the helper's process id (its "window"), written by the helper
//   4  (4)  loop flag: 1 repeat the file, 0 play once
//   8  (4)  cleared to 0 by every access of the player
//   12 (4)  cleared to 0 before a presence check
//   16 (..) command text, zero-terminated: a MIDI file path, "stop" or "exit"
// Each TMidiMessage on the channel is answered with one 32-bit reply, in order. The
// presence check (kPresenceMessage) is answered with its value + 17; the command message
// (kCommandMessage) makes the helper take the command from the block (answered with 0
// as soon as it is taken, before it is carried out). The player sends the next message
// only after the answer to the one before, so a command in the block is never
// overwritten before the helper has taken it.
// While the helper cannot accept commands the file "midiBlock" exists in the kernel
// directory. The helper ends on "exit", when its channel ends (the player is gone), when
// its player dies (parent-death signal) and on SIGTERM, each at once, also mid-render.
#pragma once

#include <cstdint>

namespace belno::sound {

inline constexpr const char* kMidiShareName = "BelnoMidiShare";  // the memory file's label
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
// A MIDI file larger than this is refused by the helper.
inline constexpr int64_t kMidiFileMax = 64LL << 20;

struct TMidiMessage {
  uint32_t message;
  uint32_t param;
  // The player's clock in ms when it runs on the virtual clock; -1 in real time. A
  // rendering helper renders up to this time before it carries out the command.
  int64_t virtualMs;
};

}  // namespace belno::sound
