// Modules: extensions of the kernel library that live in kernel\modules.
//
// Each module is a directory NAME holding NAME.belnores; its resources (classes, and
// native libraries declared with the tag "module") are hung into the tree at
// modules.NAME at start-up and compiled together. Every native library is then handed
// the module entry table through its exported "initModule", with which it binds native
// procedures to the module's classes.
#pragma once

#include <string>

#include "vm/resource.h"

namespace belno {

class TSGML;

// A native library (a shared object) loaded from Src when the resource is made; it
// stays loaded for the rest of the run.
class TModuleRes : public TResource {
 public:
  TModuleRes(std::string name, std::string src);

  std::string HostClassName() const override { return "TModuleRes"; }

  void* Handle = nullptr;  // empty when the library could not be loaded
  std::string LoadError;   // why, when it could not
};

// Links every module of `modulesDir` (default: kernel\modules under the program
// directory) into "modules" and compiles the modules' classes. A directory without its
// resource file is skipped; a class that does not compile is reported and the rest go
// on.
void LoadModules(const std::string& modulesDir = std::string());

// Calls "initModule" of every loaded library below "modules" with the entry table. A
// library that could not be loaded, or that exports no "initModule", is reported and
// left alone.
void InitModules();

// Registers the loader's factory for the tag "module".
void InstallModules();

}  // namespace belno
