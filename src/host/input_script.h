// Key events for headless runs (--input FILE).
//
// One event a line: "STEP down CODE" or "STEP up CODE". STEP counts the steps of the
// run from 1 (the first step is step 1, as --frames N runs steps 1 to N); the events of
// a step are applied, in file order, just before that step runs. CODE is a virtual-key
// code 0-255 as getkey reads it. Empty lines and lines starting with "#" are skipped;
// anything else is an error naming the file and the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace belno {

class TInputScript {
 public:
  struct Event {
    int64_t step;
    bool down;
    int code;
  };

  // Reads the events of `text`; on a bad line returns false with `error` set to
  // name + ":" + line number + ": " + what is wrong + " (the line's text)".
  bool Parse(std::string_view text, const std::string& name, std::string& error);
  // Parse on the contents of the file at the POSIX path `path`.
  bool Load(const std::string& path, std::string& error);

  // Sets the keys of every event due by `step` that was not applied yet (events of
  // earlier steps that were skipped are applied first, in order).
  void ApplyUpTo(int64_t step);

  const std::vector<Event>& Events() const { return events_; }

 private:
  std::vector<Event> events_;  // ordered by step; file order within a step
  size_t next_ = 0;
};

}  // namespace belno
