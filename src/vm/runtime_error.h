// The run-time error of scripts.
//
// Raised by value operations, natives and the interpreter; it aborts the running
// process, which reports the text with the process's call trace. The text is a
// Shift-JIS system text.
#pragma once

#include <stdexcept>
#include <string>

namespace belno {

class ERuntimeError : public std::runtime_error {
 public:
  explicit ERuntimeError(const std::string& sjisText) : std::runtime_error(sjisText) {}
};

}  // namespace belno
