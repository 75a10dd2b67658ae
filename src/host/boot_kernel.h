// Loading the kernel class library: the second half of start-up's stage two.
#pragma once

#include <stdexcept>
#include <string>

#include "base/version.h"

namespace belno {

// The kernel file, relative to the program directory.
inline constexpr const char* kKernelFile = "kernel\\resource.belnores";

// Raised when the kernel cannot be used at all: its file cannot be read, or it has no
// usable class classes.lang.Object. The text says what is wrong (Shift-JIS); the
// player shows it and ends.
class EKernelUnusable : public std::runtime_error {
 public:
  explicit EKernelUnusable(const std::string& sjisText) : std::runtime_error(sjisText) {}
};

// Prints the start-up lines and between them loads the kernel file into ResourceRoot,
// looks up ObjectClass, StringClass, ArrayClass and GlobalValueList, compiles every
// kernel class and binds the natives, ending with "Ready". A kernel class that does not
// compile is reported and left uncompiled; a missing native method is reported; both
// let start-up go on. Raises EKernelUnusable when the kernel cannot be used at all.
void BootKernel();

}  // namespace belno
