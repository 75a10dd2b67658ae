// The error of the resource tree and of the files it reads: initialisation, loading,
// saving. The text is Shift-JIS and is shown to the user as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace belno {

class EResourceError : public std::runtime_error {
 public:
  explicit EResourceError(const std::string& sjisText) : std::runtime_error(sjisText) {}
};

}  // namespace belno
