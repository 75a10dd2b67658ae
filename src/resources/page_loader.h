// Loading a page: a markup file (".cmml") that becomes the list "usr" of the tree.
//
// Loading switches projects when the page belongs to another directory, merges the
// page's classes and sounds into the project, compiles the classes, reloads the
// character patterns and declares the screen globals; starting a page then makes a new
// object of the kernel's "Boot" class and the boot process that the frame loop runs.
#pragma once

#include <cstdint>
#include <string>

namespace belno {

extern std::string CurrentPageFile;  // absolute path of the page file loaded last
extern bool PageReady;               // the last load compiled the project's classes
extern bool NoPage;                  // no usable page (at start-up, after a missing page file)
extern bool ProjectOpened;           // a project was opened during the current load
// The sum of the hash codes of every file the kernel tree names (before modules load).
extern int32_t KernelHash;
// Page files that were asked for and could not be used (missing, or no page): the
// player's exit code reports them even when the game played on.
extern int32_t UnusablePageCount;

// Loads the project file (resolved against the current directory) as "project",
// unloading the running page and the previous project first. A missing file is not
// loaded.
void OpenProject(const std::string& path);
// Makes the project of the page's directory the loaded one (creating its project file
// when missing) and rebuilds its page list from the directory. Nothing happens while a
// project file of another name is loaded.
void OpenProjectFor(const std::string& pageFile);
// Opens the page a script asked for (the project's pending request): in design mode
// loaded and restarted in design mode, otherwise loaded and started. The request is
// taken before loading, so a page that fails to load is not retried in every pass.
void OpenPendingPage();

// True when the file (resolved against ResourceBaseDir) exists and holds a page: markup
// whose top element is a list. Otherwise a message box says what is wrong.
bool PageFileUsable(const std::string& pageFile);
// What PageFileUsable would say about the file (Shift-JIS), without saying it or counting
// it; empty when the file holds a page.
std::string PageFileProblem(const std::string& pageFile);
// The load itself; raises the errors of class compilation (EResourceError).
void LoadPageFile(const std::string& pageFile);
// Loads and starts the page (boot process running "execute"); reports errors itself.
void LoadPage(const std::string& pageFile);
// Restarts the loaded page in design mode (boot process running "design").
void DesignRestart();
// Loads and starts the page that "usr" came from, when there is one.
void ReloadCurrentPage();
// Frees the screen's sprites and the boot process.
void StopAll();
// StopAll, a garbage collection, and every object reference held by the tree forgotten.
void UnloadPage();
// The host's command that opens a page: the pending start file, created from the page
// template when missing, loaded and started. `file` empty: nothing to open.
void OpenPageCommand(const std::string& file);

// The eight lines of a new page file, each followed by CR LF.
std::string PageTemplateText();

// getPageHashCode(): FileHash(CurrentPageFile) when that file exists, else 0.
int32_t PageHashCode();

// Declares (present = true) or removes (present = false) a global in the page's list
// "usr.global", creating that list under "usr" when it is missing. Without "usr"
// nothing happens.
void DeclareGlobal(const std::string& name, bool present);

}  // namespace belno
