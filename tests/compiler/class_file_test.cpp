// Class files: a class compiled from a source file is saved in Temp and read back the
// next time instead of being compiled, as long as the source is unchanged; anything
// else in the file's place (another version, a stale or edited source, a damaged or
// cut file, a superclass that moved) ends in a fresh compilation from the source.
#include "compiler/class_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/console.h"
#include "base/time_analyzer.h"
#include "compiler/class_file_cache.h"
#include "compiler_fixture.h"
#include "platform/crc32.h"
#include "platform/file_age.h"
#include "platform/text.h"
#include "support/program_dir.h"
#include "vm/class_file_stream.h"
#include "vm/resource_paths.h"

namespace belno {
namespace {

using testing::ProgramDirScope;

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

// Everything compilation puts into a class record, as text: superclass, members, the
// method table (kinds, owners, parameters, locals), every piece of code with its
// listing, symbol information and source points.
std::vector<std::string> Snapshot(TRTTI* cls) {
  std::vector<std::string> s;
  auto code = [&s](const TCompiledInfo* info) {
    if (!info) {
      s.push_back("  <no code>");
      return;
    }
    for (const std::string& line : testing::Listing(info)) s.push_back("  " + line);
    std::vector<std::string> symbols;
    info->Describe(symbols);
    for (const std::string& line : symbols) s.push_back("  " + line);
    for (const TSourcePoint& p : info->Symbols.Points())
      s.push_back("  point " + p.Offset + "@" + std::to_string(p.Position));
  };
  s.push_back("super " + (cls->SuperClass ? FullPath(cls->SuperClass) : std::string("-")));
  std::vector<std::string> fields;
  for (int32_t i = 0; i < cls->FieldNames.Count(); ++i) fields.push_back(cls->FieldNames.NameAt(i));
  s.push_back("fields " + Joined(fields));
  for (TFunction* fn : cls->Methods) {
    const bool own = fn->OwnerClass == cls;
    std::string line =
        std::string(fn->KindName()) + " " + fn->NameText() + (own ? "" : " inherited");
    auto* normal = dynamic_cast<TNormalFunction*>(fn);
    if (normal) line += "(" + Joined(normal->ArgNames) + ") var " + Joined(normal->LocalNames);
    s.push_back(line);
    if (normal && own) code(normal->Code);
  }
  s.push_back("main");
  code(cls->Info);
  return s;
}

class ClassFileCache : public testing::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    dir = std::make_unique<ProgramDirScope>();
    ConsoleHooks().lineListener = [this](const std::string& line) { console.push_back(line); };
    base = Compile("Base",
                   "extends Object;\nconstructor Base() { }\nfunction draw(a) { return a; }\n"
                   "b = 1;\n");
  }
  void TearDown() override {
    ConsoleHooks().lineListener = nullptr;
    CompilerTest::TearDown();
    dir.reset();
  }

  // A class in classes.lang whose source is the file `rel` below the program directory.
  TRTTI* SourceClass(const std::string& name, const std::string& rel, const std::string& text) {
    auto* cls = new TRTTI(name, dir->WriteSource(rel, text));
    lang->AddChild(cls);
    return cls;
  }

  // Compiles the class from its source file as class initialisation does; returns
  // whether it failed. `console` holds what it printed, `parsed` whether the source
  // was tokenised and parsed (not read from the class file).
  bool CompileFromFile(TRTTI* cls) {
    console.clear();
    cls->Uncompile();
    const int64_t before = Profiler().Passes(10);
    const bool failed = CompileClass(cls, ProgramDirScope::ReadFile(cls->Src), false);
    parsed = Profiler().Passes(10) != before;
    return failed;
  }

  bool Printed(const std::string& line) const {
    return std::find(console.begin(), console.end(), line) != console.end();
  }

  std::unique_ptr<ProgramDirScope> dir;
  std::vector<std::string> console;
  bool parsed = false;
  TRTTI* base = nullptr;
};

const char* const kRound =
    "extends Base;\n"
    "native n;\n"
    "native toString;\n"  // appended, although Object has a toString
    "constructor Round(a) { super(); w = a; }\n"
    "destructor finish() { w = 0; }\n"
    "function draw(a) { var t, u; t = super.draw(a); $score += t;\n"
    "  for (u in list) t = t + u; return a is Base; }\n"
    "function twice(x) { return draw(x) + draw(x) && n(); }\n"
    "w = new Round(2); v = w.twice(3); s = \"text\"; if (v) w = null; else v = -1;\n";

TEST_F(ClassFileCache, TheSecondCompilationReadsTheClassFile) {
  TRTTI* cls = SourceClass("Round", "src\\Round.belno", kRound);
  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_TRUE(parsed);
  EXPECT_EQ(console, std::vector<std::string>{"Compiling src/Round.belno"});
  const std::string file = dir->Win("Temp\\c116_srcRoundbelno");
  EXPECT_EQ(ClassFileName(cls->Src), file);
  ASSERT_TRUE(platform::FileExists(file));
  const std::vector<std::string> compiled = Snapshot(cls);

  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_FALSE(parsed) << "read from the class file";
  EXPECT_EQ(console, std::vector<std::string>{"Compiling src/Round.belno"});
  EXPECT_TRUE(cls->Compiled);
  EXPECT_FALSE(cls->CompileFailed);
  EXPECT_EQ(Snapshot(cls), compiled);
  // Natives start unbound, as after compiling.
  auto* native = dynamic_cast<TNativeFunction*>(cls->FindMethod("n"));
  ASSERT_NE(native, nullptr);
  EXPECT_FALSE(native->Bound());
  EXPECT_NE(cls->FindMethod("toString"), cls->FindMethod("n"));
  EXPECT_TRUE(dynamic_cast<TNormalFunction*>(cls->FindMethod("toString")));
}

TEST_F(ClassFileCache, ATouchedOrEditedSourceIsCompiledAgain) {
  TRTTI* cls = SourceClass("Round", "Round.belno", kRound);
  ASSERT_FALSE(CompileFromFile(cls));
  ProgramDirScope::SetTime(cls->Src, ProgramDirScope::kSourceTime + 10);
  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_TRUE(parsed) << "another time stamp";
  EXPECT_FALSE(Printed("not a valid Class File")) << "a stale file is declined silently";
  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_FALSE(parsed) << "the file written for the new time stamp";

  // An edit within the same two seconds keeps the packed time but not the text.
  const int32_t age = platform::FileAge(cls->Src);
  dir->WriteSource("Round.belno", std::string(kRound) + "added = 1;\n",
                   ProgramDirScope::kSourceTime + 11);
  ASSERT_EQ(platform::FileAge(cls->Src), age);
  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_TRUE(parsed);
  EXPECT_FALSE(Printed("not a valid Class File"));
  EXPECT_GE(cls->FieldIndex(InternSymbol("added")), 0);
}

TEST_F(ClassFileCache, AnotherVersionWordIsIgnoredWithoutAMessage) {
  TRTTI* cls = SourceClass("Round", "Round.belno", kRound);
  ASSERT_FALSE(CompileFromFile(cls));
  const std::string file = ClassFileName(cls->Src);
  std::string bytes = ProgramDirScope::ReadFile(file);
  for (int32_t version : {11601, 11500, 0, -1}) {
    TClassFileWriter word;
    word.WriteInt(version);
    bytes.replace(0, 4, word.Bytes());
    ASSERT_TRUE(platform::WriteWholeFile(file, bytes));
    EXPECT_FALSE(CompileFromFile(cls));
    EXPECT_TRUE(parsed) << version;
    EXPECT_EQ(console, std::vector<std::string>{"Compiling Round.belno"}) << version;
    TClassFileReader rewritten(ProgramDirScope::ReadFile(file));
    EXPECT_EQ(rewritten.ReadInt(), kClassFileVersion);
  }
}

TEST_F(ClassFileCache, ADamagedOrCutFileIsRefusedAtEveryByteAndTheSourceCompiled) {
  TRTTI* cls = SourceClass("Small", "Small.belno",
                           "extends Base;\nnative n;\n"
                           "function f(a) { var t; t = a + b; return t; }\nx = f(1);\n");
  ASSERT_FALSE(CompileFromFile(cls));
  const std::vector<std::string> reference = Snapshot(cls);
  const std::string file = ClassFileName(cls->Src);
  const std::string good = ProgramDirScope::ReadFile(file);
  ASSERT_GT(good.size(), 100u);

  auto expectFallback = [&](const std::string& bytes, bool message, const std::string& what) {
    ASSERT_TRUE(platform::WriteWholeFile(file, bytes));
    EXPECT_FALSE(CompileFromFile(cls)) << what;
    EXPECT_TRUE(parsed) << what;
    EXPECT_EQ(Printed("not a valid Class File"), message) << what;
    EXPECT_TRUE(cls->Compiled) << what;
    EXPECT_EQ(Snapshot(cls), reference) << what;
    // The compilation wrote the file afresh.
    EXPECT_EQ(ProgramDirScope::ReadFile(file), good) << what;
  };
  for (size_t k = 0; k < good.size() && !HasFailure(); ++k) {
    expectFallback(good.substr(0, k), true, "cut to " + std::to_string(k) + " bytes");
    std::string flipped = good;
    flipped[k] = static_cast<char>(flipped[k] ^ 0xFF);
    // The version word and the time stamp decline silently; anything else is damage.
    expectFallback(flipped, k >= 8, "byte " + std::to_string(k) + " flipped");
  }
  expectFallback(good + "x", true, "a byte added");
}

// A file whose check matches but whose contents make no sense is refused with the
// message that names the class, and the source is compiled instead.
TEST_F(ClassFileCache, AWellSealedFileWithAnUnknownMethodKindIsReportedBroken) {
  TRTTI* cls = SourceClass("Kinds", "Kinds.belno", "extends Base;\nfunction f() { return 1; }\n");
  ASSERT_FALSE(CompileFromFile(cls));
  const std::string file = ClassFileName(cls->Src);
  std::string bytes = ProgramDirScope::ReadFile(file);
  const size_t kind = bytes.find("TNormalFunction");
  ASSERT_NE(kind, std::string::npos);
  bytes[kind + 1] = 'X';  // "TXormalFunction", same length
  const uint32_t check = platform::Crc32(bytes.data(), bytes.size() - 4);
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(check >> (8 * i));
  ASSERT_TRUE(platform::WriteWholeFile(file, bytes));
  console.clear();
  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_TRUE(parsed);
  EXPECT_TRUE(Printed("not a valid Class File"));
  EXPECT_TRUE(Printed(SJ("クラスファイルKindsは壊れています。") +
                      " (a method of the kind TXormalFunction)"))
      << ::testing::PrintToString(console);
  EXPECT_TRUE(cls->Compiled);
}

TEST_F(ClassFileCache, ASuperclassPathThatNoLongerExistsFallsBackToTheSource) {
  Compile("Old",
          "extends Object;\nconstructor Base() { }\nfunction draw(a) { return a; }\n"
          "b = 1;\n");
  TRTTI* cls = SourceClass("Sub", "Sub.belno", "extends Base;\nfunction g() { return draw(b); }\n");
  ASSERT_FALSE(CompileFromFile(cls));
  // A class file written while the superclass was classes.lang.Old, which then went.
  cls->SuperClass = dynamic_cast<TRTTI*>(lang->FindChild("Old"));
  const std::string source = ProgramDirScope::ReadFile(cls->Src);
  ASSERT_TRUE(platform::WriteWholeFile(ClassFileName(cls->Src),
                                       WriteClassFile(cls, platform::FileAge(cls->Src), source)));
  cls->SuperClass = base;
  DestroyResource(lang->FindChild("Old"));

  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_TRUE(parsed);
  EXPECT_TRUE(Printed("not a valid Class File"));
  EXPECT_TRUE(Printed(SJ("親クラスclasses.lang.Oldはありません。")));
  EXPECT_TRUE(cls->Compiled);
  EXPECT_EQ(cls->SuperClass, base);
}

TEST_F(ClassFileCache, OnlyTheClassesOwnMembersAreWritten) {
  TRTTI* none = SourceClass("NoOwn", "NoOwn.belno", "extends Base;\nfunction g() { return b; }\n");
  TRTTI* some = SourceClass("Some", "Some.belno", "extends Base;\nc = b;\n");
  for (TRTTI* cls : {none, some}) {
    ASSERT_FALSE(CompileFromFile(cls));
    TClassFileReader file(ProgramDirScope::ReadFile(ClassFileName(cls->Src)));
    EXPECT_EQ(file.ReadInt(), kClassFileVersion);
    EXPECT_EQ(file.ReadInt(), platform::FileAge(cls->Src));
    EXPECT_EQ(file.ReadString(), "classes.lang.Base");
    EXPECT_EQ(file.ReadStringList(),
              cls == none ? std::vector<std::string>{} : std::vector<std::string>{"c"});
  }
}

TEST_F(ClassFileCache, ASubclassReadBeforeItsSuperclassWaitsAndIsReadInTheNextPass) {
  const std::string subSource = "extends Top;\nfunction f() { return g() + t; }\n";
  const std::string topSource = "extends Object;\nfunction g() { return 1; }\nt = 2;\n";
  TRTTI* sub = SourceClass("Sub", "Sub.belno", subSource);
  TRTTI* top = SourceClass("Top", "Top.belno", topSource);
  ASSERT_NO_THROW(root->Initialize());
  ASSERT_TRUE(sub->Compiled);
  const std::vector<std::string> compiled = Snapshot(sub);
  // The next run: fresh records for the same sources.
  DestroyResource(sub);
  DestroyResource(top);
  sub = SourceClass("Sub", "Sub.belno", subSource);
  top = SourceClass("Top", "Top.belno", topSource);
  console.clear();
  ASSERT_NO_THROW(root->Initialize());
  EXPECT_TRUE(sub->Compiled);
  EXPECT_EQ(sub->SuperClass, top);
  EXPECT_FALSE(Printed("not a valid Class File"));
  EXPECT_EQ(std::count(console.begin(), console.end(), "Compiling Sub.belno"), 2);
  // The superclass record is another one now; the listing names it, so compare the rest.
  std::vector<std::string> now = Snapshot(sub);
  EXPECT_EQ(now.size(), compiled.size());
  EXPECT_EQ(now[1], compiled[1]);
}

TEST_F(ClassFileCache, AClassFileThatCannotBeWrittenOnlyCostsACompilation) {
  // "Temp" is a file here, so nothing can be written below it.
  ASSERT_TRUE(platform::WriteWholeFile(dir->Win("Temp"), "not a directory"));
  TRTTI* cls = SourceClass("Round", "Round.belno", kRound);
  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_TRUE(cls->Compiled);
  EXPECT_FALSE(CompileFromFile(cls));
  EXPECT_TRUE(parsed);
  EXPECT_TRUE(cls->Compiled);
  EXPECT_FALSE(Printed("not a valid Class File"));
}

}  // namespace
}  // namespace belno
