// The interpreter against lua5.4 on the same algorithms written the same way: a
// counting loop, recursive method calls, fields of the receiver and of another object,
// and string concatenation. Each Belno benchmark runs compiled source through Run and
// reports instructions per second; its Lua twin (bench/vm_bench.lua) is timed by Lua's
// own CPU clock and reported as manual time, so the two rows compare directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "compiler/class_compiler.h"
#include "compiler/script_runtime.h"
#include "natives/string_natives.h"
#include "resources/resource_list.h"
#include "vm/collector.h"
#include "vm/compile_class.h"
#include "vm/interpreter.h"
#include "vm/kernel_classes.h"
#include "vm/low_memory.h"
#include "vm/process.h"
#include "vm/rtti.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace {

using namespace belno;

const char* kObjectSource = "constructor Object() {\n}\n";
const char* kStringSource = R"(
extends classes.lang.Object;
native _free_body;
destructor String() {
  _free_body(_body);
  _body = 0;
}
)";
// The same workloads as in vm_bench.lua.
const char* kCounterSource = R"(
extends classes.lang.Object;
function count(limit) {
  var i;
  i = 0;
  while (i < limit) i = i + 1;
  return i;
}
function fib(k) {
  if (k < 2) return k;
  return fib(k - 1) + fib(k - 2);
}
function bumpSelf(limit) {
  var i;
  i = 0;
  while (i < limit) {
    x = x + 1;
    i = i + 1;
  }
}
function bumpOther(limit, other) {
  var i;
  i = 0;
  while (i < limit) {
    other.y = other.y + 1;
    i = i + 1;
  }
}
function concat(limit) {
  var i, s;
  i = 0;
  while (i < limit) {
    s = "item" + i;
    i = i + 1;
  }
  return s;
}
x = 0;
y = 0;
)";

// A resource root with Object, String and Counter, compiled once.
struct Kernel {
  Kernel() {
    InstallCompiler();
    InstallScriptRuntime();
    auto* root = new TResourceList("", "");
    ResourceRoot = root;
    auto* usrglobal = new TResourceList("usrglobal", "");
    root->AddChild(usrglobal);
    GlobalValueList = usrglobal;
    auto* classes = new TResourceList("classes", "");
    root->AddChild(classes);
    lang = new TResourceList("lang", "");
    classes->AddChild(lang);
    ObjectClass = Compile("Object", kObjectSource);
    StringClass = Compile("String", kStringSource);
    for (const natives::TNativeBinding& b : natives::StringNatives())
      if (std::string(b.name) == "_free_body") RegisterNative(StringClass, b.name, b.proc);
    Compile("Counter", kCounterSource);
  }
  TRTTI* Compile(const std::string& name, const std::string& source) {
    auto* cls = new TRTTI(name, "");
    lang->AddChild(cls);
    if (CompileClassSource(cls, source, true) || !cls->Compiled) std::abort();
    return cls;
  }
  TResourceList* lang;
};

Kernel& TheKernel() {
  static Kernel* kernel = new Kernel;
  return *kernel;
}

// Runs the main code of `driver` to its end; returns the instructions it took.
int64_t RunToEnd(TRTTI* driver) {
  TInstance* obj = driver->NewInstance();
  TProcess* p = TProcess::Create(obj, "");
  int64_t steps = 0;
  while (!p->Halted) {
    Run(p, kUnlimitedSteps);  // one chunk of at most 123456 steps
    steps += p->Granted;
  }
  if (p->Status != 0) std::abort();
  p->Free();
  return steps;
}

// The Belno side: a driver class calls the workload once per iteration.
void BelnoWorkload(benchmark::State& state, const char* call) {
  static int drivers = 0;
  const std::string source =
      std::string("extends Object;\nc = new Counter();\no = new Counter();\n") + call + "\n";
  TRTTI* driver = TheKernel().Compile("Driver" + std::to_string(drivers++), source);
  int64_t instructions = 0;
  for (auto _ : state) instructions += RunToEnd(driver);
  state.counters["instr/s"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
  state.counters["instr"] =
      benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kAvgIterations);
}

// The Lua side: the same workload in lua5.4, timed by Lua's CPU clock.
void LuaWorkload(benchmark::State& state, const char* name, int n) {
  const std::string command = std::string("lua5.4 ") + BELNO_SOURCE_DIR + "/bench/vm_bench.lua " +
                              name + " " + std::to_string(n);
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1 || seconds < 0) {
      if (pipe) pclose(pipe);
      state.SkipWithError("lua5.4 did not run");
      return;
    }
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
}

constexpr int kCount = 1000000;
constexpr int kFib = 20;  // 21 frames deep at most: within the 128-slot stack
constexpr int kFields = 1000000;
constexpr int kConcat = 100000;

void BM_Belno_CountingLoop(benchmark::State& s) {
  BelnoWorkload(s, "c.count(1000000);");
}
void BM_Lua_CountingLoop(benchmark::State& s) {
  LuaWorkload(s, "count", kCount);
}
void BM_Belno_RecursiveCalls(benchmark::State& s) {
  BelnoWorkload(s, "c.fib(20);");
}
void BM_Lua_RecursiveCalls(benchmark::State& s) {
  LuaWorkload(s, "fib", kFib);
}
void BM_Belno_FieldOfThis(benchmark::State& s) {
  BelnoWorkload(s, "c.bumpSelf(1000000);");
}
void BM_Lua_FieldOfThis(benchmark::State& s) {
  LuaWorkload(s, "self", kFields);
}
void BM_Belno_FieldOfOther(benchmark::State& s) {
  BelnoWorkload(s, "c.bumpOther(1000000, o);");
}
void BM_Lua_FieldOfOther(benchmark::State& s) {
  LuaWorkload(s, "other", kFields);
}
void BM_Belno_StringConcat(benchmark::State& s) {
  BelnoWorkload(s, "c.concat(100000);");
}
void BM_Lua_StringConcat(benchmark::State& s) {
  LuaWorkload(s, "concat", kConcat);
}

BENCHMARK(BM_Belno_CountingLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_CountingLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Belno_RecursiveCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_RecursiveCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Belno_FieldOfThis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_FieldOfThis)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Belno_FieldOfOther)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_FieldOfOther)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Belno_StringConcat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_StringConcat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One mark-and-sweep pass over 10,000 live objects (a chain held by a global): the
// pause the collector makes when a page with that many objects is unloaded. During
// play nothing else runs it: reference counting frees what scripts drop.
void BM_CollectorPass10kObjects(benchmark::State& state) {
  TRTTI* driver = TheKernel().Compile(
      "Crowd", "extends Object;\nh = null;\nfor (i = 0; i < 10000; i++) {\n"
               "  n = new Counter();\n  n.x = h;\n  h = n;\n}\n$crowd = h;\n");
  RunToEnd(driver);
  const size_t before = LowBlocksInUse();
  CollectAfterStop();
  if (LowBlocksInUse() + 100 < before) {
    state.SkipWithError("the objects did not stay alive");
    return;
  }
  for (auto _ : state) CollectAfterStop();
  state.counters["blocks"] = static_cast<double>(LowBlocksInUse());
}
BENCHMARK(BM_CollectorPass10kObjects)->Unit(benchmark::kMillisecond);

}  // namespace
