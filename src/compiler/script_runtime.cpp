#include "compiler/script_runtime.h"

#include <exception>

#include "base/console.h"
#include "platform/text.h"
#include "compiler/eval_cache.h"
#include "vm/collector.h"
#include "vm/functions.h"
#include "vm/interpreter.h"
#include "vm/process.h"
#include "vm/script_hooks.h"

namespace belno {

namespace {

// Destructors run nested in whatever made or dropped their objects, each with a fresh
// allowance of steps; one that makes and drops objects starts more destructors, and a
// few of those can make a tree of runs that would not end in a lifetime. All the
// destructors that run between two top-level runs (during one step of the game, one
// chunk of a script, or one unloading) share this many steps (some 100,000 destructors
// of a few statements); past it, a destructor's process ends with an error instead of
// running.
constexpr uint64_t kDestructorSteps = 16 * uint64_t{kUnlimitedSteps};

struct DestructorAllowance {
  uint64_t topLevelRuns = 0;  // the count after the last outermost destructor ended
  uint64_t spent = 0;         // by the outermost destructors since then
  uint64_t outerStart = 0;    // the granted steps when the running outermost one began
  int depth = 0;
};

DestructorAllowance& Allowance() {
  static DestructorAllowance allowance;
  return allowance;
}

}  // namespace

void RunDestructor(TInstance* instance, TDestructor* destructor) {
  if (!destructor || !destructor->Code || destructor->Code->Code.empty()) return;
  DestructorAllowance& a = Allowance();
  // Another top-level run since the last destructor: a new allowance.
  if (a.depth == 0 && TopLevelRunCount() != a.topLevelRuns) a.spent = 0;
  const uint64_t used = a.spent + (a.depth > 0 ? GrantedSteps() - a.outerStart : 0);
  TProcess* p = nullptr;
  try {
    p = TProcess::Create(instance, destructor);
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
    return;
  }
  if (used >= kDestructorSteps) {
    AbortAtLimit(p, SJ("デストラクタの実行が多すぎます(オブジェクトを作っては捨てるデストラクタが続いています)"));
    p->Free();
    return;
  }
  if (a.depth == 0) a.outerStart = GrantedSteps();
  ++a.depth;
  RunOnce(p);
  --a.depth;
  if (a.depth == 0) {
    a.spent += GrantedSteps() - a.outerStart;
    a.topLevelRuns = TopLevelRunCount();
  }
  p->Free();
}

void InstallScriptRuntime() {
  ScriptHooks().evalSnippet = &RunSnippet;
  ScriptHooks().runDestructor = &RunDestructor;
  // Marking runs "gc_mark" methods: the collector comes with the interpreter.
  InstallCollector();
  ConsoleHooks().processTrace = [](TProcess* p) { return p->Trace(); };
}

}  // namespace belno
