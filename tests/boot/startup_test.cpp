// What stage two did when the test program booted the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "booted_kernel.h"
#include "natives/kernel_array_natives.h"
#include "platform/fs.h"
#include "vm/functions.h"
#include "vm/kernel_classes.h"
#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/symbols.h"

namespace belno {
namespace {

using testing::Booted;

// The program's directory in Windows path form, as start-up passes paths to the hooks; the
// environment set it as the root before booting.
const std::string kProgramDir =
    platform::ToWindowsPath(std::filesystem::path(BELNO_BINARY).parent_path().string());

// The expected list follows the recording hooks in booted_kernel.h: projectParam answers "title"
// for mainPage, that answer reaches projectStartPage, and the page it returns becomes the opened
// file.
TEST(StartUp, RunsItsStepsInOrder) {
  EXPECT_EQ(Booted().calls, (std::vector<std::string>{
                                "patterns",
                                "files",
                                "modules " + kProgramDir + "\\kernel\\modules",
                                "project " + kProgramDir + "\\Usr\\default.belnoprj",
                                "param mainPage",
                                "param helpfile",
                                "start page title",
                                "layout",
                                "open \\pages\\title.cmml",
                            }));
  EXPECT_TRUE(Booted().boxes.empty()) << Booted().boxes.front();
  // The hook's help file "manual\help.html" is resolved against the program directory, since it is
  // not a web address.
  EXPECT_EQ(Host().helpFile, kProgramDir + "\\manual\\help.html");
  EXPECT_FALSE(Host().booting);
  EXPECT_TRUE(Host().booted);
}

TEST(StartUp, ModulesLoadAfterTheNativesAndReadyComesLast) {
  const auto& lines = Booted().lines;
  // Gives the index of a line's first occurrence, or lines.size() when the line never appears, so
  // a missing line counts as coming after every present one.
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(at("Welcome to Belno System Ver 1.16"), at("Starting System.."));
  EXPECT_LT(at("Compiling Kernel Resources.."), at("Setting Native Interfaces.."));
  EXPECT_LT(at("Setting Native Interfaces.."), at("Ready"));
  EXPECT_EQ(lines.back(), "Ready");
}

TEST(StartUp, HelpFilesResolveUnlessTheyAreWebAddresses) {
  EXPECT_EQ(ResolveHelpFile("http://example.org/help", "\\prog"), "http://example.org/help");
  EXPECT_EQ(ResolveHelpFile("https://example.org/help", "\\prog"), "https://example.org/help");
  // A relative name is joined to the program directory with a backslash; an empty name stays
  // empty.
  EXPECT_EQ(ResolveHelpFile("doc\\help.html", "\\prog"), "\\prog\\doc\\help.html");
  EXPECT_EQ(ResolveHelpFile("", "\\prog"), "");
}

TEST(StartUp, FindsTheKernelClassesAndTheGlobalList) {
  ASSERT_NE(ObjectClass, nullptr);
  EXPECT_EQ(ObjectClass, ResourceRoot->FindPath("classes.lang.Object"));
  EXPECT_EQ(StringClass, ResourceRoot->FindPath("classes.lang.String"));
  EXPECT_EQ(ArrayClass, ResourceRoot->FindPath("classes.lang.Array"));
  EXPECT_EQ(GlobalValueList, ResourceRoot->FindPath("usrglobal"));
  // The Array list field is the index of the _x field, so that field must be found, giving an
  // index that is not negative.
  EXPECT_EQ(ArrayListField, ArrayClass->FieldIndex(InternSymbol("_x")));
  EXPECT_GE(ArrayListField, 0);
  EXPECT_EQ(ResourceBaseDir, kProgramDir);
  EXPECT_EQ(BootProcess, nullptr);
  EXPECT_EQ(ValueToInt(FindGlobal("$_emChar")), 1);
  EXPECT_EQ(ValueToInt(FindGlobal("$_editMode")), 1);
}

// Every native method of the kernel is bound, except those of the subsystems this
// player does not have yet, which stay unbound.
TEST(StartUp, BindsEveryNativeThatExists) {
  // Path prefixes of classes whose natives should stay unbound; the list is empty, so every native
  // must be bound.
  const std::vector<std::string> unbuilt = {
  };
  auto expectedUnbound = [&](const std::string& path) {
    return std::any_of(unbuilt.begin(), unbuilt.end(),
                       [&](const std::string& p) { return path.rfind(p, 0) == 0; });
  };
  std::vector<std::string> wrong;
  std::function<void(TResource*, const std::string&)> visit = [&](TResource* r,
                                                                  const std::string& path) {
    if (auto* cls = dynamic_cast<TRTTI*>(r)) {
      for (TFunction* fn : cls->Methods) {
        auto* native = dynamic_cast<TNativeFunction*>(fn);
        // Inherited methods are skipped so that each native is checked once, under the class that
        // declares it.
        if (!native || fn->OwnerClass != cls) continue;
        const std::string name = path + "." + fn->NameText();
        // Bound must differ from expected-unbound: a bound native under an unbuilt prefix, or an
        // unbound one anywhere else, is listed.
        if (native->Bound() == expectedUnbound(name)) wrong.push_back(name);
      }
    }
    if (auto it = r->CreateIterator())
      while (it->HasNext()) {
        TResource* child = it->Next();
        // Children's paths are joined with dots, starting from the root's unnamed level, which
        // gives paths such as classes.lang.Object.
        visit(child, path.empty() ? child->Name : path + "." + child->Name);
      }
  };
  visit(ResourceRoot, "");
  EXPECT_TRUE(wrong.empty()) << "bound or unbound unexpectedly: "
                             << ::testing::PrintToString(wrong);
}

}  // namespace
}  // namespace belno
