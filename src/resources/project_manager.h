// The project: the directory of one game, its project file "default.belnoprj" and its
// page files.
//
// The project lives in the tree at "project": its page list ("project.pages"), its
// parameters ("project.params"), and the class and sound lists that pages merge their
// classes and sounds into. The manager switches projects when a page of another
// directory is opened, remembers the current page's entry, keeps the parameters that
// scripts and the host read, and carries a page request from a script to the next pass
// of the frame loop.
#pragma once

#include <cstdint>
#include <string>

#include "base/version.h"

namespace belno {

class TResource;
class TResourceList;

// Flags set from the project parameters of the same names (exactly "1" sets them);
// "deactivation_disablekey" sets the host's keysOffWhenInactive.
extern bool PauseWhenInactive;  // "deactivation_pause"
extern bool PauseDisabled;      // "disable_pause"

class TPrjManager {
 public:
  // Loads the project file (resolved against the current directory) as "project",
  // unloading the running page and the previous project first. A missing file is not
  // loaded.
  void LoadProject(const std::string& path);
  // Makes the project of the page's directory the loaded one (creating its project file
  // when missing) and rebuilds its page list from the directory. Nothing happens while a
  // project file of another name is loaded.
  void OpenProjectFor(const std::string& pageFile);
  // True unless the loaded project file is the page directory's "default.belnoprj".
  bool IsOtherProject(const std::string& pageFile) const;
  // CurrentPageName := the name of the page entry whose Src is the current page file.
  void FindCurrentPage();
  void CloseProject();
  bool ProjectLoaded() const;

  std::string GetParam(const std::string& name) const;
  void SetParam(const std::string& name, const std::string& value);

  // "project.pages", else "project" itself; nullptr when neither is a list.
  TResourceList* PageList() const;
  // "project.classes" / "project.sounds", created empty on demand; nullptr (after a
  // message box) when they cannot be made.
  TResource* ClassList();
  TResource* SoundList();

  // The page list rebuilt from the "*.cmml" files of the project directory.
  void ScanPages(const std::string& pageFile);
  void ClearPages();
  void AddPage(const std::string& name, const std::string& file);

  void RequestPage(const std::string& pageFile, bool design);
  bool HasPendingPage() const { return !PendingPage.empty(); }
  // Opens the requested page: in design mode loaded and restarted in design mode,
  // otherwise loaded and started. The request is taken before loading, so a page that
  // fails to load is not retried in every pass.
  void OpenPendingPage();

  std::string ProjectFile;      // absolute path; empty when no project is loaded
  std::string CurrentPageName;  // the current page's entry in the page list
  std::string PendingPage;      // page file a script asked to open
  bool PendingDesign = false;   // DesignMode when it asked
  int32_t ProjectHash = 0;      // sum of the hash codes of the project's files

 private:
  TResource* Params() const;
  TResource* ListOnDemand(const char* path, const char* complaint);
  void ApplyDefaults();
  void ApplyParam(const std::string& name);
  void StampVersion();
};

TPrjManager& PrjManager();

// The text of a new project file: the project list holding an empty page list.
std::string NewProjectFileText();

}  // namespace belno
