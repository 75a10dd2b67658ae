#include "storage/stream_error.h"

#include <cstring>

namespace belno::storage {

EStreamError OpenError(const std::string& path, int err) {
  return EStreamError("Cannot open file \"" + path + "\". " + std::strerror(err));
}

}  // namespace belno::storage
