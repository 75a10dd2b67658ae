// Registers the booted kernel for every test of this program.
#include "booted_kernel.h"

namespace {
::testing::Environment* const kKernel =
    ::testing::AddGlobalTestEnvironment(new belno::testing::BootedKernelEnvironment);
}  // namespace
