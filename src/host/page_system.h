// Plugging the project, page, generator, module and custom-resource side into the rest
// of the system: the loader's resource kinds, the start-up steps (kernel files, modules,
// project, start page), the frame loop's page requests and pause flag, and the Object
// natives that reach pages and generators.
#pragma once

#include <string>

namespace belno {

// Called by start-up before the kernel loads.
void InstallPageSystem();

// The start page of the loaded project: the entry named `mainPage` in the page list,
// else the list's first entry; its Src resolved against ProgramDir\Usr. Empty when the
// project has no pages.
std::string ProjectStartPage(const std::string& mainPage);

}  // namespace belno
