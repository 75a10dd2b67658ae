// The exception of the pattern services: a bad pattern, a pattern that ran past
// its matching limits, or a result asked for that the last operation did not leave.
#pragma once

#include <stdexcept>

namespace belno {

class EBRegExpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace belno
