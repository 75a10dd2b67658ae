#include "vm/collector_hooks.h"

namespace belno {

bool CheckMode = false;
MarkValueProc MarkValueHook = nullptr;
InstanceProc MarkInstanceHook = nullptr;
InstanceProc SweepInstanceHook = nullptr;

}  // namespace belno
