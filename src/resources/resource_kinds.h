// The resource kinds of the project and page side that the loader learns at start-up:
// generators ("generator"), native libraries of modules ("module") and custom resources
// (any tag naming a "classes.customres." class).
#pragma once

namespace belno {

void InstallResourceKinds();

}  // namespace belno
