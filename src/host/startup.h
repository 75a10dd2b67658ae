// Start-up: the first paint runs stage one (InitHost) and stage two (BootSystem).
#pragma once

#include <functional>
#include <string>

namespace belno {

// Stage one: program directory, start file, settings store, current directory.
void InitHost();

// Stage two: loads the kernel (BootKernel), loads the project, chooses the start page,
// sets "$_emChar" and "$_editMode", marks the system booted and opens the start page.
// Without `withProject` (script runs) no project is loaded and no page opens.
// Raises EKernelUnusable (host/boot_kernel.h) when the kernel cannot be used at all.
void BootSystem(bool withProject = true);

// The main window's paint handler: the first call starts the system up; later calls draw.
void FirstPaint();

// What stage two does through the project, page, pattern and module subsystems. Each
// hook is optional: while one is unset, its step does nothing (there is no project, no
// start page, no module). The subsystems install them before the first paint.
struct TStartupHooks {
  // BootKernel, after the natives are bound: record the pattern base and load the
  // kernel and user pattern lists.
  std::function<void()> loadPatterns;
  // BootKernel: visit the kernel tree with the file collector, set KernelHash and hand
  // the collected file names to the debugger's operation list.
  std::function<void()> collectKernelFiles;
  // BootKernel: load the modules of this directory and run their initialisation.
  std::function<void(const std::string& modulesDir)> loadModules;
  // BootSystem: load the project file at this (resolved) path.
  std::function<void(const std::string& projectFile)> loadProject;
  // BootSystem: a project parameter ("mainPage", "helpfile"); empty when absent.
  std::function<std::string(const std::string& name)> projectParam;
  // BootSystem, when no start file was given: the page file the project starts with
  // (its "mainPage", else the first page of its page list), resolved against
  // ProgramDir\Usr; empty when there is none.
  std::function<std::string(const std::string& mainPage)> projectStartPage;
  // The first paint, before the kernel boots: the screen remembers its size and paints.
  std::function<void()> prepareScreen;
  // A later paint (SuppressDraw has been lifted): the screen redraws.
  std::function<void()> repaint;
  // BootSystem: let the screen recompute its layout once the system is booted.
  std::function<void()> layoutScreen;
  // BootSystem: open StartFile as a page (clears StartFile, loads the page, creates the
  // BootProcess).
  std::function<void()> openStartPage;
};
TStartupHooks& StartupHooks();

// The project file, relative to the program directory.
inline constexpr const char* kProjectFile = "Usr\\default.belnoprj";

// The project file a command-line argument names (POSIX paths): DIR/default.belnoprj for
// a directory DIR, the argument itself when it ends in ".belnoprj" (any letter case); ""
// when the argument names a page.
std::string ProjectFileOfArgument(const std::string& arg);

// The help file named by the project's "helpfile": a web address stays as it is,
// anything else is resolved against the program directory.
std::string ResolveHelpFile(const std::string& param, const std::string& programDir);
// True when a help parameter names a web page ("http://" or "https://" in it): it is
// opened as it is, never resolved as a file.
bool IsWebAddress(const std::string& text);

}  // namespace belno
