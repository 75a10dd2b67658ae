// The frame loop driving a real boot process: the object's main code runs one step per
// tick, reads "$_doDraw" and the keys fed before each step, and the game's frame
// manager hears of pauses and resumes through snippets.
#include <gtest/gtest.h>

#include "booted_kernel.h"
#include "host/game_loop_host.h"
#include "natives/key_frame.h"
#include "platform/keyboard.h"
#include "resources/resource_list.h"
#include "vm/compile_class.h"
#include "vm/rtti.h"

namespace belno {
namespace {

using testing::KernelTest;

double now = 0;
double Clock() {
  return now;
}

class GameLoop : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    platform::ReleaseAllKeys();
    natives::KeyFrame().Reset();
    now = 0;
  }
  void TearDown() override {
    if (BootProcess) BootProcess->Free();
    if (object_.tag == vkObject) StoreNull(&object_);
    Host().autoRun = false;
    DesignMode = false;
    platform::ReleaseAllKeys();
    KernelTest::TearDown();
  }

  // A class compiled from `source` under "usr.classes".
  TRTTI* Compile(const std::string& name, const std::string& source) {
    TResource* usr = ResourceRoot->FindChild("usr");
    if (!usr) {
      usr = new TResourceList("usr", "");
      ResourceRoot->AddChild(usr);
    }
    auto* cls = new TRTTI(name, "");
    usr->AddChild(cls);
    EXPECT_FALSE(CompileClass(cls, source, true)) << name;
    return cls;
  }

  // Makes the boot process run the main code of a new instance of `cls`.
  void Boot(TRTTI* cls) {
    StoreObject(&object_, cls->NewInstance());
    BootProcess = TProcess::Create(ObjectOf(object_), "");
  }

  TValue object_ = TValue::Null();
};

TEST_F(GameLoop, StepsRunTheBootProcessWithTheDrawFlagAndTheKeysOfEachStep) {
  Boot(Compile("Stepper",
               "extends Object;\n$steps = new Array();\n"
               "while (1) {\n  getkey();\n  $steps.add($_doDraw + \":\" + getkey(65));\n"
               "  update();\n}\n"));
  TInputScript input;
  std::string error;
  ASSERT_TRUE(input.Parse("2 down 65\n4 up 65\n", "keys", error));
  TGameLoopHost host(&input);
  FrameLoop loop(host, &Clock);
  Host().autoRun = true;
  now = 3 * 17 + 5;  // three ticks: three steps, only the last one draws
  EXPECT_EQ(loop.Pass().steps, 3);
  now += 17;
  EXPECT_EQ(loop.Pass().steps, 1);
  EXPECT_EQ(host.StepsRun(), 4);
  ASSERT_EQ(Eval("extends Object;\n$_r = $steps.get(0);\nfor (s in $steps) if (s != $_r) "
                 "$_r = $_r + \" \" + s;\n"),
            0);
  EXPECT_EQ(Global("$_r"), "0:0 0:1 1:2 1:0");
}

TEST_F(GameLoop, PauseAndResumeReachTheFrameManager) {
  Compile("PauseWatch",
          "extends Object;\nfunction doPause() { $log.add(\"pause\"); }\n"
          "function doPauseEnd() { $log.add(\"resume\"); }\n");
  ASSERT_EQ(Eval("extends Object;\n$log = new Array();\n$frameManager = new PauseWatch();\n"), 0);
  Boot(Compile("Idle", "extends Object;\nwhile (1) update();\n"));
  TGameLoopHost host;
  FrameLoop loop(host, &Clock);
  DesignMode = false;
  Host().autoRun = false;
  loop.Pass();  // idle: the game pauses once
  loop.Pass();
  Host().autoRun = true;
  now += 17;
  loop.Pass();  // stepping again: it resumes
  ASSERT_EQ(Eval("extends Object;\n$_r = $log.size() + \":\" + $log.get(0) + \",\" + "
                 "$log.get(1);\n$frameManager = null;\n$log = null;\n"),
            0);
  EXPECT_EQ(Global("$_r"), "2:pause,resume");
}

}  // namespace
}  // namespace belno
