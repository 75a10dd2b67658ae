// Input events for headless runs (--input FILE), and the format --record writes.
//
// One event a line. STEP counts the steps of the run from 1 (the first step is step 1,
// as --frames N runs steps 1 to N); the events of a step are applied, in file order,
// just before that step runs.
//   STEP down CODE | STEP up CODE          a key (CODE: a getkey code 0-255)
//   STEP move X Y                          the mouse moves to game position (X, Y)
//   STEP press X Y left|right              a mouse button goes down at (X, Y)
//   STEP release X Y left|right            and up
//   STEP axis STICK X Y                    joystick STICK (0, 1) reads X, Y (0..65535)
//   STEP button STICK N down|up            its button N (0..31)
//   STEP detach STICK                      the joystick stops answering
//   STEP inputbox ok [TEXT]                the input box's "OK", with TEXT (UTF-8, the rest
//                                          of the line) in its edit field when given
//   STEP inputbox cancel|close             its "キャンセル", or its window closed
//   STEP selectbox N|close                 the selection box's button N (1..4), or closed
// Empty lines and lines starting with "#" are skipped; anything else is an error naming
// the file and the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace belno {

class TInputScript {
 public:
  enum class Kind { Key, Move, Press, Release, Axis, Button, Detach, InputBox, SelectBox };
  struct Event {
    int64_t step;
    bool down;  // Key, Button
    int code;   // Key: the key code; Button: the button number
    Kind kind = Kind::Key;
    int32_t x = 0, y = 0;  // Move, Press, Release, Axis
    bool right = false;    // Press, Release: the right button
    int stick = 0;         // Axis, Button, Detach
    // InputBox: code 1 OK, 2 cancel, 3 close, and hasText/text (Shift-JIS) for OK;
    // SelectBox: code 1..4 a button, -1 close.
    bool hasText = false;
    std::string text = {};
  };

  // Reads the events of `text`; on a bad line returns false with `error` set to
  // name + ":" + line number + ": " + what is wrong + " (the line's text)".
  bool Parse(std::string_view text, const std::string& name, std::string& error);
  // Parse on the contents of the file at the POSIX path `path`.
  bool Load(const std::string& path, std::string& error);

  // Applies every event due by `step` that was not applied yet (events of earlier steps
  // that were skipped are applied first, in order): keys set the key state, the others
  // go to ApplyScriptedInput (the mouse rules and the joystick inputs).
  void ApplyUpTo(int64_t step);

  const std::vector<Event>& Events() const { return events_; }

  // The line of `e`, without a line end, as Parse reads it.
  static std::string Format(const Event& e);

 private:
  std::vector<Event> events_;  // ordered by step; file order within a step
  size_t next_ = 0;
};

// Applies one mouse or joystick event of an input file; defined by the input wiring.
void ApplyScriptedInput(const TInputScript::Event& e);

}  // namespace belno
