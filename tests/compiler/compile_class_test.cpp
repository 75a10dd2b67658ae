// Compiling classes through the resource tree's initialisation: source files, the
// console line, classes that wait for their superclass, and cycles.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/console.h"
#include "compiler_fixture.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "vm/resource.h"

namespace belno {
namespace {

// Fixture that gives each test its own temporary directory as ResourceBaseDir and records each
// console line sent through ConsoleHooks. TearDown undoes SetUp in reverse order: it clears the
// listener and restores the old base directory before removing the directory.
class ClassFiles : public testing::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    // mkdtemp fills in the trailing XXXXXX in place, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/belno_compile_XXXXXX";
    dir_ = mkdtemp(tmpl);
    savedBase_ = ResourceBaseDir;
    // The base directory is kept in Windows form, which is why SourceClass joins paths with a
    // backslash.
    ResourceBaseDir = platform::ToWindowsPath(dir_);
    ConsoleHooks().lineListener = [this](const std::string& line) { console.push_back(line); };
  }
  void TearDown() override {
    ConsoleHooks().lineListener = nullptr;
    ResourceBaseDir = savedBase_;
    std::filesystem::remove_all(dir_);
    CompilerTest::TearDown();
  }

  // A class in classes.lang whose source is the file NAME.belno holding `source`.
  TRTTI* SourceClass(const std::string& name, const std::string& source) {
    // For name "Sub" the path is the base directory plus "\\Sub.belno". The TRTTI gets this path
    // as its source, so the initialisation compiles it from the file.
    std::string path = ResourceBaseDir + "\\" + name + ".belno";
    EXPECT_TRUE(platform::WriteWholeFile(path, source));
    auto* cls = new TRTTI(name, path);
    lang->AddChild(cls);
    return cls;
  }

  // Runs the tree's initialisation; the error text, or empty when it succeeded.
  std::string Initialize() {
    try {
      // Only EResourceError is caught; any other exception leaves the test as an error.
      root->Initialize();
      return {};
    } catch (const EResourceError& e) {
      return e.what();
    }
  }

  // Counts the recorded lines that equal `line` exactly, which shows how many passes tried to
  // compile a class.
  int Count(const std::string& line) const {
    return static_cast<int>(std::count(console.begin(), console.end(), line));
  }

  std::vector<std::string> console;

 private:
  std::string dir_;
  std::string savedBase_;
};

// Sub is added before Base, so the first pass reaches Sub while its superclass is not compiled
// yet. Sub is tried again after Base compiles, giving two "Compiling Sub.belno" lines against one
// for Base. The equal indices show that g is inherited at Base's slot.
TEST_F(ClassFiles, ASubclassWaitsForItsSuperclass) {
  TRTTI* sub = SourceClass("Sub", "extends Base;\nfunction f() { return g(); }\n");
  TRTTI* base = SourceClass("Base", "extends Object;\nfunction g() { return 1; }\n");
  EXPECT_EQ(Initialize(), "");
  EXPECT_TRUE(base->Compiled);
  EXPECT_TRUE(sub->Compiled);
  EXPECT_EQ(sub->SuperClass, base);
  EXPECT_TRUE(boxes.empty()) << "waiting is not an error";
  EXPECT_EQ(Count("Compiling Sub.belno"), 2) << "tried again in the next pass";
  EXPECT_EQ(Count("Compiling Base.belno"), 1);
  EXPECT_EQ(sub->MethodIndex("g"), base->MethodIndex("g"));
}

// A class that names itself as its superclass never becomes ready: it ends neither Compiled nor
// CompileFailed, and with no methods.
TEST_F(ClassFiles, AClassThatExtendsItselfEndsAsACircularReference) {
  TRTTI* self = SourceClass("Self", "extends Self;\nx = 1;\n");
  EXPECT_EQ(Initialize(), SJ("循環参照があります"));
  EXPECT_FALSE(self->Compiled);
  EXPECT_FALSE(self->CompileFailed);
  EXPECT_TRUE(self->Methods.empty());
}

TEST_F(ClassFiles, TwoClassesExtendingEachOtherEndAsACircularReference) {
  SourceClass("Ping", "extends Pong;\n");
  SourceClass("Pong", "extends Ping;\n");
  EXPECT_EQ(Initialize(), SJ("循環参照があります"));
}

// The report starts with the class name and the message, then gives the line and column of the ";"
// that ends the failing statement.
TEST_F(ClassFiles, ACompileErrorFailsTheInitialisationWithAReport) {
  SourceClass("Broken", "x = 1;\ny = nothing();\n");
  EXPECT_EQ(Initialize(), SJ("初期化に失敗しました"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Broken:" + SJ("メソッドnothingは未定義です") + "\n", 0), 0u);
  EXPECT_NE(boxes[0].find("Broken.belno:2:14 (byte 21): at \";\""), std::string::npos)
      << boxes[0];
  // Garbled is added and Broken removed, so the second initialisation fails only on the parse
  // error. Clearing boxes makes index 0 the new report.
  SourceClass("Garbled", "x = ;\n");
  boxes.clear();
  lang->RemoveChild(lang->FindChild("Broken"));
  EXPECT_EQ(Initialize(), SJ("初期化に失敗しました"));
  ASSERT_EQ(boxes.size(), 1u);
  // Syntax-error reports give the source path in POSIX form, converted from the Windows-style path
  // built from the base directory.
  const std::string garbled = platform::ToPosixPath(ResourceBaseDir + "\\Garbled.belno");
  EXPECT_EQ(boxes[0], SJ("文法エラー:") + garbled + "\n" + garbled +
                          ":1:5: found \";\" after \"=\" (byte 2)\n  x = ;\n      ^");
}

// A class built in memory with no source path writes no console line; CompileClass returns false
// when compiling succeeds.
TEST_F(ClassFiles, AClassWithoutASourceFileCompilesSilently) {
  TRTTI* cls = AddClass("Inline");
  console.clear();
  EXPECT_FALSE(CompileClass(cls, "x = 1;", true));
  EXPECT_TRUE(cls->Compiled);
  EXPECT_TRUE(console.empty());
}

}  // namespace
}  // namespace belno
