// The debugger's maintenance side against the booted kernel: the resource paths, a
// class's code by path and method name, the evaluation cache and the copy of the page's
// classes into the project.
#include <gtest/gtest.h>

#include <algorithm>

#include "booted_kernel.h"
#include "resources/project_manager.h"
#include "resources/resource_list.h"
#include "ui/debugger.h"
#include "vm/compile_class.h"
#include "vm/rtti.h"

namespace belno {
namespace {

using testing::KernelTest;

class DebuggerMaintenance : public KernelTest {
 protected:
  void TearDown() override {
    if (usrClasses_) DestroyResource(usrClasses_->Parent);
    KernelTest::TearDown();
  }

  // A class compiled from `source` under "usr.classes" (made for the test).
  TRTTI* Compile(const std::string& name, const std::string& source) {
    if (!usrClasses_) {
      auto* usr = new TResourceList("usr", "");
      ResourceRoot->AddChild(usr);
      usrClasses_ = new TResourceList("classes", "");
      usr->AddChild(usrClasses_);
    }
    auto* cls = new TRTTI(name, "");
    usrClasses_->AddChild(cls);
    EXPECT_FALSE(CompileClass(cls, source, true)) << name;
    return cls;
  }

  TResourceList* usrClasses_ = nullptr;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(DebuggerMaintenance, TheResourcePathsStartAtTheRootAndKnowTheirFiles) {
  Compile("Mover", "extends Object;\nfunction step(n) { return n + 1; }\n");
  ui::TDebugger d;
  d.ListFiles();
  ASSERT_FALSE(d.files.empty());
  EXPECT_EQ(d.files[0], "<root>");
  EXPECT_TRUE(Has(d.files, "usr.classes.Mover"));
  // A kernel class's source file exists; a class compiled from text has none.
  size_t withSource = 0;
  for (size_t i = 0; i < d.files.size(); ++i)
    if (!d.SourceOfFile(i).empty()) ++withSource;
  EXPECT_GT(withSource, 0u);
  const auto mover = std::find(d.files.begin(), d.files.end(), "usr.classes.Mover");
  EXPECT_EQ(d.SourceOfFile(static_cast<size_t>(mover - d.files.begin())), "");
  EXPECT_EQ(d.SourceOfFile(d.files.size()), "");
}

TEST_F(DebuggerMaintenance, DisplayCodeListsAMethodOrTheMainCodeWithItsSymbols) {
  Compile("Mover", "extends Object;\nfunction step(n) { return n + speed; }\nspeed = 3;\n");
  ui::TDebugger d;
  d.classField = "usr.classes.Mover";
  d.funcField = "step";
  d.DisplayCode();
  ASSERT_FALSE(d.listing.empty());
  // Addresses are the break field's: a clicked line runs to that instruction.
  d.ClickListing(0);
  EXPECT_EQ(d.breakField, "$" + d.listing[0].substr(0, 8));
  EXPECT_TRUE(ui::TDebugger::ParseAddress(d.breakField).has_value());
  const std::vector<std::string> method = d.listing;

  d.funcField = "nosuch";  // no such method: the class's main code
  d.DisplayCode();
  ASSERT_FALSE(d.listing.empty());
  EXPECT_NE(d.listing, method);

  // A path that names no class record changes nothing.
  d.classField = "usr.classes.Nobody";
  d.DisplayCode();
  EXPECT_FALSE(d.listing.empty());
  d.classField = "usr.classes";
  d.DisplayCode();
  EXPECT_FALSE(d.listing.empty());
}

TEST_F(DebuggerMaintenance, CheckPassFindingsShowTheWindow) {
  ui::TDebugger d;
  int shown = 0;
  d.Hooks().show = [&] { ++shown; };
  d.AddObjectLine("Mover:r=2,f=1,7");
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(Has(d.objects, "Mover:r=2,f=1,7"));
  d.ClearObjects();
  EXPECT_TRUE(d.objects.empty());
  d.objects = {"stale"};
  d.ListEvalCache();  // every evaluation compiles anew: the cache lists nothing
  EXPECT_TRUE(d.objects.empty());
}

TEST_F(DebuggerMaintenance, WithoutAProjectNothingIsCopied) {
  Compile("Mover", "extends Object;\n");
  ui::TDebugger d;
  if (!PrjManager().ProjectLoaded()) {
    EXPECT_EQ(d.CopyUsrClasses(), 0);
  }
}

}  // namespace
}  // namespace belno
