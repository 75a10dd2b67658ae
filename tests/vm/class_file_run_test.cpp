// Classes read from class files run: the same as when compiled from their source, and a
// class file that was changed on purpose (its check recomputed) is either refused or
// runs without ever bringing the player down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/time_analyzer.h"
#include "compiler/class_file.h"
#include "compiler/class_file_cache.h"
#include "platform/crc32.h"
#include "script_support.h"
#include "support/program_dir.h"

namespace belno {
namespace {

using Lines = std::vector<std::string>;

const char* const kProgram = R"(
extends classes.lang.Object;
function add(a, b) { var t; t = a + b; return t; }
function sum(list) { var e, n; n = 0; for (e in list) n += e; return n; }
function pick(x) { if (x > 2 && x < 9) return "mid"; else return x || "zero"; }
a = new classes.lang.Array(); a.add(1); a.add(2); a.add(3);
print(sum(a)); print(add("x", 1)); $count = 5; $count += 2; print($count);
print(this is classes.lang.Object); print(a.size()); print(pick(4)); print(pick(0));
)";

class ClassFileRun : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    dir = std::make_unique<testing::ProgramDirScope>();
    source = dir->WriteSource("Prog.belno", kProgram);
  }
  void TearDown() override {
    ScriptTest::TearDown();
    dir.reset();
  }

  // A new class record for the source file, compiled as class initialisation does;
  // `parsed` tells whether the source was compiled rather than read from its file.
  TRTTI* Load(const std::string& name) {
    auto* cls = new TRTTI(name, source);
    usr->AddChild(cls);
    const int64_t before = Profiler().Passes(10);
    CompileClass(cls, testing::ProgramDirScope::ReadFile(source), false);
    parsed = Profiler().Passes(10) != before;
    return cls;
  }

  // Runs the main code to its end and returns what it printed.
  Lines RunMainCode(TRTTI* cls) {
    out.clear();
    TProcess* p = Start(cls);
    for (int runs = 0; runs < 100 && !p->Halted; ++runs) Run(p, 0);
    return out;
  }

  std::unique_ptr<testing::ProgramDirScope> dir;
  std::string source;
  bool parsed = false;
};

TEST_F(ClassFileRun, AClassReadFromItsFileRunsAsCompiled) {
  TRTTI* compiled = Load("Prog");
  ASSERT_TRUE(compiled->Compiled);
  ASSERT_TRUE(parsed);
  const Lines expected = {"6", "x1", "7", "1", "3", "mid", "zero"};
  EXPECT_EQ(RunMainCode(compiled), expected);
  TRTTI* read = Load("Again");
  ASSERT_TRUE(read->Compiled);
  EXPECT_FALSE(parsed);
  EXPECT_EQ(RunMainCode(read), expected);
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// Every byte changed in turn, with the file's check made to match again: the reader's
// own checks must hold. What loads is run (main code and every method) with a bounded
// number of steps; errors it meets are reported like any script's.
TEST_F(ClassFileRun, ChangedFilesWithAMatchingCheckAreRefusedOrRunSafely) {
  ASSERT_TRUE(Load("Prog")->Compiled);
  const std::string file = ClassFileName(source);
  const std::string good = testing::ProgramDirScope::ReadFile(file);
  const size_t body = good.size() - 4;
  int loaded = 0, refused = 0;
  for (size_t k = 0; k < body && !HasFailure(); ++k) {
    for (unsigned mask : {0x01u, 0xFFu}) {
      std::string bytes = good;
      bytes[k] = static_cast<char>(bytes[k] ^ mask);
      const uint32_t check = platform::Crc32(bytes.data(), body);
      for (int i = 0; i < 4; ++i) bytes[body + i] = static_cast<char>(check >> (8 * i));
      ASSERT_TRUE(platform::WriteWholeFile(file, bytes));
      TRTTI* cls = Load("Fuzz");
      if (parsed) {
        ++refused;
      } else {
        ++loaded;
        ASSERT_TRUE(cls->Compiled);
        TProcess* p = Start(cls);
        Run(p, 20000);
        for (TFunction* fn : cls->Methods) {
          if (fn->OwnerClass != cls || fn->IsNative) continue;
          try {
            Run(Start(cls, fn->NameText()), 20000);
          } catch (const std::exception&) {
            // No process for this method (too many locals, no code): nothing runs.
          }
        }
      }
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace belno
