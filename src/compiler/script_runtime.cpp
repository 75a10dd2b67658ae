#include "compiler/script_runtime.h"

#include <cstring>
#include <exception>

#include "base/console.h"
#include "platform/text.h"
#include "compiler/eval_cache.h"
#include "vm/collector.h"
#include "vm/functions.h"
#include "vm/interpreter.h"
#include "vm/kernel_classes.h"
#include "vm/opcodes.h"
#include "vm/process.h"
#include "vm/rtti.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// The native that `code` is exactly `_free_body(_body); _body = 0;` around (the kernel
// String's destructor) with `body` the field index, or nullptr for any other code.
TNativeFunction* FreeBodyDestructorNative(const TCompiledInfo& code, uint32_t& body) {
  static constexpr uint32_t kHead[] = {Op_PushThis, Op_PushThis_SMemberValPtr_Deref,
                                       Op_SMemberValPtr};  // _body
  static constexpr uint32_t kCall[] = {Op_Deref, Op_NativeCall, 1};  // _free_body(_body)
  static constexpr uint32_t kStore[] = {Op_Pop, Op_PushThis_SMemberValPtr, Op_SMemberValPtr};
  static constexpr uint32_t kTail[] = {Op_Push, vkInt, 0, Op_Subst, Op_Pop, Op_PushThis, Op_Ret};
  const auto& w = code.Code;
  if (w.size() < 19 || std::memcmp(&w[0], kHead, sizeof kHead) != 0 ||
      std::memcmp(&w[4], kCall, sizeof kCall) != 0 ||
      std::memcmp(&w[8], kStore, sizeof kStore) != 0 || w[11] != w[3] ||
      std::memcmp(&w[12], kTail, sizeof kTail) != 0)
    return nullptr;
  body = w[3];
  auto* fn = FromLowAddress<TFunction>(w[7]);
  return fn && fn->IsNative ? static_cast<TNativeFunction*>(fn) : nullptr;
}

// Every dropped String runs the kernel String's destructor, which only frees the body and
// clears the field; a process of its own for that costs more than everything else about
// the String. This does the same steps on the spot, reference counts included, so that
// the String goes back to its class's free blocks as it would after the process. Only
// when the process would run as plainly: no step budget of the debugger to spend,
// another process and another nested run allowed, the body field holding no object.
bool RunStringDestructorDirectly(TInstance* instance, TDestructor* destructor) {
  if (instance->Class() != StringClass || StepBudget < kUnlimitedSteps ||
      ProcessLiveCount() >= kMaxProcesses || RunNestingExhausted())
    return false;
  uint32_t body = 0;
  TNativeFunction* freeBody = FreeBodyDestructorNative(*destructor->Code, body);
  if (!freeBody || body >= static_cast<uint32_t>(StringClass->InstanceFieldCount())) return false;
  TValue* field = &instance->Fields()[body];
  if (field->tag == vkObject) return false;
  if (!CurrentProcess) ReclaimFreedProcesses(nullptr);  // as Run does first

  TValue receiver = TValue::Make(vkObject, LowAddress(instance));
  ValueAddRef(&receiver);
  // The call frame: `this` with the field's value below it.
  TValue frame[2] = {*field, receiver};
  ValueAddRef(&frame[1]);
  try {
    freeBody->Proc(&frame[1], 1, 0);
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
  }
  ValueRelease(&frame[0]);
  ValueRelease(&frame[1]);
  if (field->tag == vkObject) ValueRelease(field);
  *field = TValue::Int(0);
  ValueRelease(&receiver);  // the last reference: the block is free for the next String
  return true;
}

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
  if (RunStringDestructorDirectly(instance, destructor)) return;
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
