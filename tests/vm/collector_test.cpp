// The collector on compiled Belno classes: cycles and objects no root reaches are
// destroyed (destructors run), roots keep what they reach (globals, the boot process,
// arrays and processes through their "gc_mark" methods), check mode lists counts that
// are too low, and the statistics line.
#include "vm/collector.h"

#include <gtest/gtest.h>

#include <regex>
#include <span>
#include <string>
#include <vector>

#include "compiler/class_compiler.h"
#include "interp_support.h"
#include "natives/kernel_array_natives.h"
#include "natives/kernel_object_natives.h"
#include "natives/kernel_process_natives.h"
#include "script_support.h"
#include "vm/compile_class.h"
#include "vm/globals.h"

namespace belno {
namespace {

using Lines = std::vector<std::string>;

// --- Natives of the collector's kernel ------------------------------------------------

// The kernel's own procedure of that name.
NativeProc Kernel(std::span<const natives::TNativeBinding> table, std::string_view name) {
  // Linear search of the native table by name. On a miss it records a test failure and returns
  // nullptr, so a null procedure gets registered.
  for (const natives::TNativeBinding& b : table)
    if (name == b.name) return b.proc;
  ADD_FAILURE() << "no native " << name;
  return nullptr;
}

// Ignores its arguments and calls the collector from inside a running script. NotWhileAScriptRuns
// uses it to check that the collector refuses then.
void CollectNowNative(TValue*, int32_t, int32_t) {
  CollectGarbage();
}

// Declares the natives that BuildKernel registers by name.
const char* const kObject = R"(
native print;
native forge;
native fail;
native suspend;
native native_gc_mark;
native collectNow;
constructor Object() {
}
)";

// The kernel's Array: its elements live in a host list, so its gc_mark marks them.
const char* const kArray = R"(
extends classes.lang.Object;
native native_init;
native native_add;
native native_get;
native native_size;
native native_free;
constructor Array() {
  _x = native_init();
}
destructor finish() {
  if (_x) native_free(_x);
  _x = 0;
}
function add(v) {
  native_add(_x, v);
}
function size() {
  return native_size(_x);
}
function gc_mark() {
  var e;
  for (e in this) native_gc_mark(e);
}
)";

// The kernel's Process: the stack of the process it runs is marked by its gc_mark.
const char* const kProcess = R"(
extends classes.lang.Object;
native native_init;
native native_exec;
native native_free;
native native_proc_mark;
constructor Process(obj, methodName) {
  _p = native_init(obj, methodName);
}
destructor finish() {
  if (_p) native_free(_p);
  _p = 0;
}
function exec() {
  native_exec(_p);
}
function gc_mark() {
  if (_p) native_proc_mark(_p);
}
)";

// The destructor prints "bye " plus the name, so out shows which Nodes were destroyed and in what
// order. The other and x fields let tests link Nodes into cycles.
const char* const kNode = R"(
extends classes.lang.Object;
destructor finish() {
  print("bye " + name);
}
name = null; other = null; x = null;
)";

class Collector : public testing::KernelTest {
 protected:
  // Object is compiled first because String, Array and Process extend it. The compile hook saved
  // here is restored in TearDown. The _x field index becomes ArrayListField. The view hooks send
  // check-mode object lines into objectList.
  void BuildKernel() override {
    savedHook_ = CompileClassHooks().compile;
    InstallCompiler();
    ObjectClass = CompileIn(lang, "Object", kObject);
    RegisterNative(ObjectClass, "print", &testing::PrintNative);
    RegisterNative(ObjectClass, "forge", &testing::ForgeNative);
    RegisterNative(ObjectClass, "fail", &testing::FailNative);
    RegisterNative(ObjectClass, "suspend", &testing::SuspendNative);
    RegisterNative(ObjectClass, "native_gc_mark",
                   Kernel(natives::ObjectVmNatives(), "native_gc_mark"));
    RegisterNative(ObjectClass, "collectNow", &CollectNowNative);
    StringClass = CompileIn(lang, "String", testing::kStringSource);
    RegisterNative(StringClass, "freeBody", &testing::FreeStringBodyNative);
    ArrayClass = CompileIn(lang, "Array", kArray);
    ArrayListField = ArrayClass->FieldIndex(InternSymbol("_x"));
    for (const char* name :
         {"native_init", "native_add", "native_get", "native_size", "native_free"})
      RegisterNative(ArrayClass, name, Kernel(natives::ArrayNatives(), name));
    TRTTI* process = CompileIn(lang, "Process", kProcess);
    for (const char* name : {"native_init", "native_exec", "native_free", "native_proc_mark"})
      RegisterNative(process, name, Kernel(natives::ProcessNatives(), name));
    node = Compile("Node", kNode);
    CollectorView().addObjectLine = [this](const std::string& line) { objectList.push_back(line); };
    CollectorView().clearObjectList = [this] { objectList.clear(); };
  }
  // Clears the global collector view and boot process so that later tests start without them. The
  // saved compile hook is put back last.
  void TearDown() override {
    CollectorView() = TCollectorView();
    BootProcess = nullptr;
    KernelTest::TearDown();
    CompileClassHooks().compile = savedHook_;
  }

  // A true result from CompileClassSource is treated as a compile error and reported with its
  // message and position. The class is returned either way.
  TRTTI* CompileIn(TResourceList* list, const std::string& name, const std::string& source) {
    auto* cls = new TRTTI(name, "");
    list->AddChild(cls);
    TCompileError error;
    if (CompileClassSource(cls, source, false, &error))
      ADD_FAILURE() << name << ": " << error.Message << " at " << error.Position;
    return cls;
  }
  TRTTI* Compile(const std::string& name, const std::string& source) {
    return CompileIn(usr, name, source);
  }

  // Compiles the game's boot object from `source` and runs it as the boot process
  // until it suspends (every script here ends in suspend()).
  void Boot(const std::string& source) {
    // Wraps the script in an extends line and a final suspend(). It then runs at most 1000 passes
    // until the process yields or halts, and requires that it yielded with no message box shown.
    TRTTI* cls = Compile("Game", "extends classes.lang.Object;\n" + source + "\nsuspend();\n");
    ASSERT_TRUE(cls->Compiled);
    BootProcess = Start(cls);
    for (int runs = 0; runs < 1000; ++runs) {
      Run(BootProcess, 0);
      if (BootProcess->Yielded || BootProcess->Halted) break;
    }
    ASSERT_TRUE(BootProcess->Yielded) << "the script did not reach its suspend()";
    ASSERT_TRUE(boxes.empty()) << boxes[0];
  }

  // Live instances of a class, and those of them that print a name.
  static int Live(TRTTI* cls) { return cls->LiveInstanceCount(); }
  // Counts exact matches of a line in the logged lines.
  int Count(const std::string& line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  TRTTI* node = nullptr;
  Lines objectList;

 private:
  CompileClassProc savedHook_ = nullptr;
};

// Each Node is held by a local and by the other Node. After the function returns, both counts are
// 1, so reference counting alone never frees them.
const char* const kMakeCycle = R"(
function makeCycle() {
  var a, b;
  a = new Node(); a.name = "a";
  b = new Node(); b.name = "b";
  a.other = b; b.other = a;
}
)";

// A count of -1 marks a free block. NewInstance must hand back one of the freed blocks.
TEST_F(Collector, ACycleSurvivesCountingAndIsDestroyedWithItsDestructors) {
  Boot(std::string(kMakeCycle) + "makeCycle();");
  ASSERT_EQ(Live(node), 2);
  for (TInstance* inst : node->LiveInstances()) EXPECT_EQ(inst->refCount, 1);
  out.clear();
  CollectGarbage();
  EXPECT_EQ(out, (Lines{"bye a", "bye b"}));
  EXPECT_EQ(Live(node), 0);
  for (TInstance* inst : node->InstanceBlocks()) EXPECT_EQ(inst->refCount, -1);
  EXPECT_EQ(Count("sweeping Node"), 2) << "a checking pass and a destroying pass";
  for (const std::string& line : lines) EXPECT_EQ(line.find("Decref failed"), std::string::npos);
  EXPECT_TRUE(objectList.empty());
  EXPECT_TRUE(boxes.empty());
  // The blocks are free for the next objects of the class.
  EXPECT_NE(
      std::find(node->InstanceBlocks().begin(), node->InstanceBlocks().end(), node->NewInstance()),
      node->InstanceBlocks().end());
}

// The global $keep and the boot object's member mine keep their Nodes alive. A second collection
// finds nothing new to destroy.
TEST_F(Collector, WhatGlobalsAndTheBootProcessReachSurvives) {
  Boot(std::string(kMakeCycle) +
       "$keep = new Node(); $keep.name = \"global\";\n"
       "mine = new Node(); mine.name = \"member\";\n"
       "makeCycle();");
  out.clear();
  CollectGarbage();
  EXPECT_EQ(out, (Lines{"bye a", "bye b"}));
  EXPECT_EQ(Live(node), 2);
  CollectGarbage();
  EXPECT_TRUE(out.size() == 2) << "nothing more to collect";
}

// Bag overrides gc_mark with an empty body. Its Node is therefore reached by no mark and is
// destroyed, while the plain Array's gc_mark keeps its Node.
TEST_F(Collector, AnArraysGcMarkKeepsItsElements) {
  Compile("Bag", "extends classes.lang.Array;\nfunction gc_mark() { }\n");
  Boot(
      "$list = new classes.lang.Array();\n"
      "n = new Node(); n.name = \"listed\"; $list.add(n); n = null;\n"
      "$bag = new Bag();\n"
      "n = new Node(); n.name = \"bagged\"; $bag.add(n); n = null;");
  ASSERT_EQ(Live(node), 2);
  out.clear();
  CollectGarbage();
  // The Bag marks nothing: its element is reached by nothing the collector sees.
  EXPECT_EQ(out, (Lines{"bye bagged"}));
  EXPECT_EQ(Live(node), 1);
}

// Each work() names its Node from $n, so the first is held0 and the second held1. Only the global
// $proc keeps its process, so just held1 goes.
TEST_F(Collector, AProcessObjectKeepsWhatItsStackHolds) {
  Compile("Worker",
          "extends classes.lang.Object;\n"
          "function work() { var held; held = new Node(); held.name = \"held\" + $n; $n += 1;\n"
          "  suspend(); }\n");
  Boot(
      "$n = 0;\n"
      "$proc = new classes.lang.Process(new Worker(), \"work\"); $proc.exec();\n"
      "p = new classes.lang.Process(new Worker(), \"work\"); p.exec(); p = null;");
  ASSERT_EQ(Live(node), 2);
  out.clear();
  CollectGarbage();
  // The unreachable Process object goes, and with it what only its process held.
  EXPECT_EQ(out, Lines{"bye held1"});
  EXPECT_EQ(Live(node), 1);
  CollectGarbage();
  EXPECT_EQ(out, Lines{"bye held1"});
  EXPECT_EQ(Live(node), 1);
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// With no boot process, both collection entry points do nothing: no destructor runs, nothing is
// logged, and objectList is not cleared.
TEST_F(Collector, WithoutABootProcessNothingHappens) {
  Boot(std::string(kMakeCycle) + "makeCycle();");
  BootProcess = nullptr;
  out.clear();
  lines.clear();
  objectList.push_back("left from before");
  CollectGarbage();
  CollectOnce();
  EXPECT_EQ(Live(node), 2);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(objectList, Lines{"left from before"});
}

// With the boot process killed, CollectAfterStop still keeps what globals reach ($keep) and frees
// the cycle.
TEST_F(Collector, UnloadingCollectsWithTheTreeAsTheOnlyRoot) {
  Boot(std::string(kMakeCycle) + "$keep = new Node(); $keep.name = \"kept\"; makeCycle();");
  // Page unloading has stopped every process.
  TProcess* boot = BootProcess;
  BootProcess = nullptr;
  boot->Kill();
  out.clear();
  CollectAfterStop();
  EXPECT_EQ(out, (Lines{"bye a", "bye b"}));
  EXPECT_EQ(Live(node), 1);
  EXPECT_TRUE(objectList.empty());
}

// collectNow() runs inside the boot script, so the collector logs its refusal once and both cycle
// Nodes survive.
TEST_F(Collector, NotWhileAScriptRuns) {
  Boot(std::string(kMakeCycle) + "makeCycle(); collectNow();");
  EXPECT_EQ(Live(node), 2);
  EXPECT_EQ(Count("GC: a script is running; nothing is collected"), 1);
}

// forge() three times brings $keep's count to 0 while three references remain. Check mode lists
// r=3,f=0. Destroying the leaked Node then tries to release its x, finds the count already 0, logs
// "Decref failed at Node.x" and leaves the count alone. Later only $keep and $also remain, hence
// r=2.
TEST_F(Collector, CheckModeListsCountsThatAreTooLowAndReleaseFailuresAreNamed) {
  Boot(
      "function leak() { var n; n = new Node(); n.name = \"leaked\"; n.x = $keep; }\n"
      "$keep = new Node(); $keep.name = \"kept\"; $also = $keep;\n"
      "leak(); forge($keep); forge($keep); forge($keep);");
  TInstance* kept = ObjectOf(*FindGlobal("$keep"));
  ASSERT_EQ(kept->refCount, 0) << "three references, three forged away";
  out.clear();
  CollectGarbage();
  // Found: $keep, $also, the leaked Node's field; counted: none.
  EXPECT_EQ(objectList,
            Lines{node->DisplayName() + ":r=3,f=0," + std::to_string(ObjectIdentity(kept))});
  EXPECT_EQ(out, Lines{"bye leaked"});
  EXPECT_EQ(Count("Decref failed at Node.x"), 1);
  EXPECT_EQ(kept->refCount, 0) << "a release that fails leaves the count";
  // Without a debugger window the list goes to the console.
  CollectorView() = TCollectorView();
  lines.clear();
  CollectGarbage();
  EXPECT_EQ(Count(node->DisplayName() + ":r=2,f=0," + std::to_string(ObjectIdentity(kept))), 1);
}

// A chain of 200000 links is marked without recursion. Storing 0 in $head removes the only root,
// and then every link is freed.
TEST_F(Collector, ALongChainIsMarkedWithoutRecursion) {
  TRTTI* link = Compile("Link", "extends classes.lang.Object;\nnext = null;\n");
  Boot(
      "function chain(n) { var head, i, l; for (i = 0; i < n; i++) {\n"
      "  l = new Link(); l.next = head; head = l; } return head; }\n"
      "$head = chain(200000);");
  ASSERT_EQ(Live(link), 200000);
  CollectGarbage();
  EXPECT_EQ(Live(link), 200000);
  StoreInt(FindGlobal("$head"), 0);
  CollectGarbage();
  EXPECT_EQ(Live(link), 0);
  EXPECT_TRUE(boxes.empty());
}

// On its first run the Phoenix destructor stores this in $saved. The Phoenix then survives with
// count 2 ($saved and the Link's next), and the Link survives with count 1. Once $done is set,
// clearing $saved lets both go on the next collection.
TEST_F(Collector, WhatADestructorStoresAwayLivesOnWithWhatItRefersTo) {
  TRTTI* link = Compile("Link", "extends classes.lang.Object;\nnext = null;\n");
  TRTTI* phoenix = Compile("Phoenix",
                           "extends classes.lang.Object;\n"
                           "destructor finish() { if (!$done) { $done = 1; $saved = this; } }\n"
                           "other = null;\n");
  Boot(
      "function make() { var p, q; p = new Phoenix(); q = new Link();\n"
      "  p.other = q; q.next = p; }\n"
      "make();");
  CollectGarbage();
  ASSERT_EQ(FindGlobal("$saved")->tag, vkObject);
  TInstance* saved = ObjectOf(*FindGlobal("$saved"));
  EXPECT_EQ(saved->refCount, 2) << "$saved and the Link's next";
  TValue* other = FieldSlot(saved, InternSymbol("other"));
  ASSERT_EQ(other->tag, vkObject);
  EXPECT_EQ(ObjectOf(*other)->refCount, 1);
  EXPECT_EQ(Live(link), 1);
  StoreInt(FindGlobal("$saved"), 0);
  CollectGarbage();
  EXPECT_EQ(Live(link), 0);
  EXPECT_EQ(Live(phoenix), 0);
  for (const std::string& line : lines) EXPECT_EQ(line.find("Decref failed"), std::string::npos);
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// Faulty's gc_mark calls fail(), which shows a "native failed" box. Collection still goes on and
// frees the cycle.
TEST_F(Collector, AFailingGcMarkEndsOnlyItself) {
  Compile("Faulty", "extends classes.lang.Object;\nfunction gc_mark() { fail(); }\n");
  Boot(std::string(kMakeCycle) + "$f = new Faulty(); makeCycle();");
  out.clear();
  CollectGarbage();
  EXPECT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].find("native failed"), 0u) << boxes[0];
  EXPECT_EQ(out, (Lines{"bye a", "bye b"}));
  EXPECT_EQ(Live(node), 0);
}

// Groups 4 to 9 are compared before and after Boot. Group 6 is the "list" cell count, which rises
// by exactly the two cells added through the Array natives.
TEST_F(Collector, TheStatisticsLine) {
  const std::regex shape(
      "// GC=(\\d+) gar=(\\d+) resgar=(\\d+) stk=(\\d+) prc=(\\d+)list=(\\d+)/(\\d+)"
      "// tfstr=(\\d+) func=(\\d+)");
  std::smatch before;
  const std::string first = GCStatistics();
  ASSERT_TRUE(std::regex_match(first, before, shape)) << first;
  Boot("function f() { }\n$list = new classes.lang.Array(); $list.add(1); $list.add(\"two\");");
  std::smatch after;
  const std::string second = GCStatistics();
  ASSERT_TRUE(std::regex_match(second, after, shape)) << second;
  auto n = [](const std::smatch& m, int i) { return std::stol(m[i].str()); };
  EXPECT_EQ(n(after, 4) - n(before, 4), 1) << "the boot process's stack";
  EXPECT_EQ(n(after, 5) - n(before, 5), 1) << "the boot process";
  EXPECT_EQ(n(after, 6) - n(before, 6), 2) << "two array cells";
  EXPECT_EQ(n(after, 7) - n(before, 7), 2);
  EXPECT_GE(n(after, 8) - n(before, 8), 1) << "the string \"two\"";
  EXPECT_GT(n(after, 9), n(before, 9)) << "the boot class's functions";
  EXPECT_GT(n(after, 1), n(before, 1));
  // Cells that other host code adds and frees are not the Array natives': "list=" stays
  // where it was (it once went below zero), and so does it when the array is emptied.
  {
    // Five cells added and freed by host code outside the Array natives. They leave group 6
    // unchanged.
    TValueList other;
    for (int i = 0; i < 5; ++i) other.Add();
  }
  std::smatch third;
  const std::string line = GCStatistics();
  ASSERT_TRUE(std::regex_match(line, third, shape)) << line;
  EXPECT_EQ(n(third, 6), n(after, 6));
  // Emptying the array brings the "list" count back to its value before Boot.
  ArrayElements(FindGlobal("$list"))->Clear();
  std::smatch fourth;
  const std::string last = GCStatistics();
  ASSERT_TRUE(std::regex_match(last, fourth, shape)) << last;
  EXPECT_EQ(n(fourth, 6), n(before, 6));
}

// Page unloading forgets every object of the tree: they are destroyed together, so a
// destructor still sees its strings, no release fails, and no block is reused while a
// field still names it.
TEST_F(Collector, ForgettingTheTreeDestroysItsObjectsTogether) {
  // $keep and its inner Node refer to each other, and both names are Strings, so four objects
  // exist. ForgetObjects destroys them together: both destructors print, and every one of the four
  // blocks ends at -1.
  Boot(
      "$keep = new Node(); $keep.name = \"kept\"; $keep.other = new Node();\n"
      "$keep.other.name = \"inner\"; $keep.other.other = $keep;");
  std::vector<TInstance*> existing;
  for (TRTTI* cls : {node, StringClass})
    for (TInstance* inst : cls->InstanceBlocks())
      if (inst->refCount >= 0) existing.push_back(inst);
  ASSERT_EQ(existing.size(), 4u);
  lines.clear();
  out.clear();
  BootProcess = nullptr;
  root->ForgetObjects();
  EXPECT_EQ(out, (Lines{"bye kept", "bye inner"}));
  for (const std::string& line : lines) EXPECT_EQ(line.find("Decref failed"), std::string::npos);
  // The strings the destructors made are new objects, in blocks of their own.
  for (TInstance* inst : existing) EXPECT_EQ(inst->refCount, -1);
  EXPECT_TRUE(boxes.empty()) << boxes[0];
}

}  // namespace
}  // namespace belno
