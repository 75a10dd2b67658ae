/*
 * One HostState built on first use; NoteFailure keeps only the highest code.
 */
#include "base/host_state.h"

namespace belno {

HostState& Host() {
  static HostState state;
  return state;
}

void NoteFailure(int code) {
  if (code > Host().failure) Host().failure = code;
}

}  // namespace belno
