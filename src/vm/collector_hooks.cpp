#include "vm/collector_hooks.h"

namespace belno {

bool CheckMode = false;

}  // namespace belno
