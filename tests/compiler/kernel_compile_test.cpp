// The kernel class library compiles: every class of kernel\resource.belnores, through
// the tree's initialisation, as start-up compiles it.
#include <gtest/gtest.h>

#include "base/console.h"
#include "compiler/class_compiler.h"
#include "platform/fs.h"
#include "resources/loader.h"
#include "support/vm_fixture.h"
#include "vm/code_printer.h"
#include "vm/compile_class.h"
#include "vm/kernel_classes.h"
#include "vm/rtti.h"

namespace belno {
namespace {

// Fixture for loading the real kernel resource tree. SetUp saves the compile hook and the resource
// base directory before changing them, and TearDown puts both back, so later tests see the global
// state they expect. Every console line is collected in `console`.
class KernelLibrary : public testing::VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    savedHook_ = CompileClassHooks().compile;
    savedBase_ = ResourceBaseDir;
    InstallCompiler();
    // The resource path used below is written with backslashes, so the source directory is handed
    // over in the same Windows form.
    ResourceBaseDir = platform::ToWindowsPath(BELNO_SOURCE_DIR);
    ConsoleHooks().lineListener = [this](const std::string& line) { console.push_back(line); };
  }
  void TearDown() override {
    ConsoleHooks().lineListener = nullptr;
    ObjectClass = nullptr;
    // An early ASSERT can end the test before anything is loaded, so ResourceRoot may still be
    // null here.
    if (ResourceRoot) DestroyResource(ResourceRoot);
    ResourceBaseDir = savedBase_;
    CompileClassHooks().compile = savedHook_;
    VmTest::TearDown();
  }

  // Every class record below `r`.
  static void Classes(TResource* r, std::vector<TRTTI*>& out) {
    // The walk is depth-first. A class record is collected and its own children are walked too, so
    // nested records are found as well.
    if (auto* cls = dynamic_cast<TRTTI*>(r)) out.push_back(cls);
    if (auto it = r->CreateIterator())
      while (it->HasNext()) Classes(it->Next(), out);
  }

  std::vector<std::string> console;

 private:
  CompileClassProc savedHook_ = nullptr;
  std::string savedBase_;
};

TEST_F(KernelLibrary, EveryClassCompiles) {
  ResourceRoot = LoadResourceFile("kernel\\resource.belnores");
  ASSERT_NE(ResourceRoot, nullptr);
  GlobalValueList = ResourceRoot->FindPath("usrglobal");
  ObjectClass = dynamic_cast<TRTTI*>(ResourceRoot->FindPath("classes.lang.Object"));
  ASSERT_NE(ObjectClass, nullptr);
  // Initialisation compiles the classes as start-up does. Any message box raised along the way
  // lands in `boxes`, and the first one is shown if the check fails.
  EXPECT_NO_THROW(ResourceRoot->Initialize());
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
  std::vector<TRTTI*> classes;
  Classes(ResourceRoot, classes);
  EXPECT_GT(classes.size(), 30u);
  for (TRTTI* cls : classes) {
    EXPECT_TRUE(cls->Compiled) << cls->Name;
    ASSERT_NE(cls->Info, nullptr) << cls->Name;
    std::vector<std::string> listing;
    EXPECT_NO_THROW(PrintCode(cls->Info->Code.data(), cls->Info->Code.size(), listing));
    for (TFunction* fn : cls->Methods) {
      auto* normal = dynamic_cast<TNormalFunction*>(fn);
      // Only methods whose owner is this class are checked. Inherited entries are checked when
      // their owning class comes round.
      if (normal && normal->OwnerClass == cls) {
        EXPECT_NE(normal->Code, nullptr) << fn->NameText();
      }
    }
  }
  // The console line shows that Object was compiled from its source file during initialisation.
  EXPECT_NE(std::find(console.begin(), console.end(), "Compiling kernel/lang/Object.belno"),
            console.end());
  auto* sprite = dynamic_cast<TRTTI*>(ResourceRoot->FindPath("classes.scr.Sprite"));
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(sprite->InheritsFrom(ObjectClass));
}

}  // namespace
}  // namespace belno
