#include "base/host_state.h"

namespace belno {

HostState& Host() {
  static HostState state;
  return state;
}

}  // namespace belno
