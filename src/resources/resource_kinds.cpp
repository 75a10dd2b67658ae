#include "resources/resource_kinds.h"

#include "resources/custom_resource.h"
#include "resources/generator.h"
#include "resources/modules.h"

namespace belno {

void InstallResourceKinds() {
  InstallGenerators();
  InstallModules();
  InstallCustomResources();
}

}  // namespace belno
