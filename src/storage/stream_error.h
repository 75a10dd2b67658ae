// The error a file stream raises when the file system fails it (a file that cannot be
// opened, a write that does not reach the disk). In script context it becomes a run-time
// error of the calling process.
#pragma once

#include <stdexcept>
#include <string>

namespace belno::storage {

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A path that leads out of the directory it must stay in, found while opening it (a link
// met on the way, perhaps swapped in after the path was checked). Callers refuse it as
// they refuse a path that leaves when they look at it.
class ELeavesDirectory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Cannot open file "PATH". REASON" for the internal path, shown as a POSIX path, with the
// reason taken from errno.
EStreamError OpenError(const std::string& path, int err);

}  // namespace belno::storage
