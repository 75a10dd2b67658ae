/*
 * Builds the open-failure error from the path as users see it, then the system's text for errno.
 */
#include "storage/stream_error.h"

#include <cstring>

#include "platform/fs.h"

namespace belno::storage {

EStreamError OpenError(const std::string& path, int err) {
  return EStreamError("Cannot open file \"" + platform::ShownPath(path) + "\". " +
                      std::strerror(err));
}

}  // namespace belno::storage
