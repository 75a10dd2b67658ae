// A kernel-like tree and a program directory for project, page and generator tests,
// without a compiler or an interpreter: snippets are recorded (and may be answered by
// the test), class records are made by hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/host_state.h"
#include "host/page_system.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "resources/loader.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "resources/resource_list.h"
#include "storage/temp_dir.h"
#include "support/vm_fixture.h"
#include "vm/globals.h"
#include "vm/kernel_classes.h"
#include "vm/process.h"
#include "vm/rtti.h"

namespace belno::testing {

class PagesTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    savedProgramDir_ = ::belno::Host().programDir;
    savedBase_ = ResourceBaseDir;
    savedCurrentDir_ = platform::CurrentDirectory();
    ::belno::Host().programDir = dir.Win();
    ResourceBaseDir = dir.Win();

    root = new TResourceList("", "");
    usrglobal = new TResourceList("usrglobal", "");
    classes = new TResourceList("classes", "");
    customres = new TResourceList("customres", "");
    modules = new TResourceList("modules", "");
    root->AddChild(usrglobal);
    root->AddChild(classes);
    classes->AddChild(customres);
    root->AddChild(modules);
    ResourceRoot = root;
    GlobalValueList = usrglobal;
    ObjectClass = MakeClass("Object", {"_generator"});
    classes->AddChild(ObjectClass);
    pageClass = MakeClass("page", {"_generator"}, ObjectClass);
    customres->AddChild(pageClass);
    InstallPageSystem();

    PrjManager() = TPrjManager();
    CurrentPageFile.clear();
    PageReady = false;
    NoPage = true;
    ProjectOpened = false;
    ::belno::Host().keysOffWhenInactive = true;
    PauseWhenInactive = false;
    PauseDisabled = false;

    snippets.clear();
    answer = nullptr;
    ScriptHooks().evalSnippet = &Snippet;
    ConsoleHooks().lineListener = [this](const std::string& text) { lines.push_back(text); };
  }

  void TearDown() override {
    ConsoleHooks().lineListener = nullptr;
    // Objects first (page entries hold instances of the page class), then the classes.
    DetachAt("usr");
    DetachAt("project");
    root->ForgetObjects();
    DestroyResource(root);
    ObjectClass = nullptr;
    ScriptHooks().evalSnippet = nullptr;
    answer = nullptr;
    PrjManager() = TPrjManager();
    CurrentPageFile.clear();
    ::belno::Host().keysOffWhenInactive = true;
    ::belno::Host().programDir = savedProgramDir_;
    ResourceBaseDir = savedBase_;
    platform::SetCurrentDirectory(savedCurrentDir_);
    VmTest::TearDown();
  }

  // Records the snippet; the test's answer (if any) plays the script.
  static int Snippet(const std::string& text) {
    snippets.push_back(text);
    return answer ? answer(text) : 0;
  }

  // Writes a file below the directory with CR LF line ends.
  void Put(const std::string& rel, const std::vector<std::string>& fileLines) {
    dir.Put(rel, JoinLines(fileLines));
  }
  std::string Win(const std::string& rel) const { return dir.Win(rel); }

  // The names and sources of the page list's entries.
  std::vector<std::string> PageNames() {
    std::vector<std::string> names;
    if (TResourceList* pages = PrjManager().PageList())
      for (const TResource* p : pages->Children) names.push_back(p->Name);
    return names;
  }

  TempDir dir;
  TResourceList *root, *usrglobal, *classes, *customres, *modules;
  TRTTI* pageClass = nullptr;
  std::vector<std::string> lines;  // console lines

  static inline std::vector<std::string> snippets;
  static inline std::function<int(const std::string&)> answer;

 private:
  std::string savedProgramDir_, savedBase_, savedCurrentDir_;
};

}  // namespace belno::testing
