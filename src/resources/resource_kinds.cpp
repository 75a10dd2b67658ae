/*
 * Registers, in one start-up call, the tree hooks first and then the generator, module and custom
 * resource kinds.
 */
#include "resources/resource_kinds.h"

#include "resources/custom_resource.h"
#include "resources/generator.h"
#include "resources/modules.h"
#include "resources/resource_list.h"

namespace belno {

void InstallResourceKinds() {
  InstallResourceTreeHooks();
  InstallGenerators();
  InstallModules();
  InstallCustomResources();
}

}  // namespace belno
