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
  // Loads the project file (resolved against the current directory) as "project" in
  // place of the previous one. A missing file is not loaded. The page loader's
  // OpenProject unloads the running page first.
  void LoadProject(const std::string& path);
  // True while a project file of another name than "default.belnoprj" is loaded: no
  // page opens another project then.
  bool KeepsNamedProject() const;
  // Makes the page directory's "default.belnoprj" the project file, writing it when it is
  // missing; its path, or "" (after a message box, the previous project file kept) when
  // it cannot be written.
  std::string PrepareProjectFileFor(const std::string& pageFile);
  // The page list of the project just loaded rebuilt from the page's directory.
  void ListPagesFor(const std::string& pageFile);
  // True unless the loaded project file is the page directory's "default.belnoprj".
  bool IsOtherProject(const std::string& pageFile) const;
  // CurrentPageName := the name of the page entry whose Src is `pageFile`.
  void FindCurrentPage(const std::string& pageFile);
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

  // A script asks for a page; the page loader's OpenPendingPage acts on the request.
  void RequestPage(const std::string& pageFile, bool design);
  bool HasPendingPage() const { return !PendingPage.empty(); }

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
