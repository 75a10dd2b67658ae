/*
 * Creates, runs the bookkeeping of and inspects script processes. Create builds an aligned stack
 * area and a base frame laid out as a call would leave it, so the interpreter can start at a
 * method or at a class's main code. Suspend and Halt end a run by giving back unused steps, while
 * Kill, MarkRoots and DumpStacks walk the same frame chain from SP and FP upward through each
 * record's receiver and caller FP. Create and Free keep the live counters, and a process freed
 * during its own run waits in a list until ReclaimFreedProcesses deletes it once it no longer
 * runs.
 */
#include "vm/process.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/console.h"
#include "base/host_state.h"
#include "platform/text.h"
#include "vm/collector_hooks.h"
#include "vm/compiled_info.h"
#include "vm/functions.h"
#include "vm/host_registry.h"
#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno {

TProcess* CurrentProcess = nullptr;
TProcess* BootProcess = nullptr;
int64_t AbortedProcesses = 0;
bool DesignMode = true;
int32_t StepBudget = kUnlimitedSteps;
bool Preempted = false;

namespace {

// Raised in Create and lowered once per process in Free, whose freed_ guard keeps a second Free
// from counting again.
int32_t liveProcesses = 0;
int32_t liveStacks = 0;

// Processes freed while they ran: readable until no run is in progress.
std::vector<TProcess*>& FreedWhileRunning() {
  // Allocated with new and never deleted, so the list is never destroyed at program exit.
  static auto* list = new std::vector<TProcess*>;
  return *list;
}

// Equal to the lower-case ASCII word `b` ignoring letter case. A two-byte character
// never equals an ASCII letter, so comparing bytes is exact here.
bool SameName(const std::string& a, const char* b) {
  // Example: "Constructor" lowers 'C' to 'c' and matches "constructor"; "constructors" stops at
  // b's end with i 11 against a size of 12, so it is false.
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

int32_t ProcessLiveCount() {
  return liveProcesses;
}
int32_t StackLiveCount() {
  return liveStacks;
}

bool IsLiveProcess(const THostObject* host) {
  // A process freed while it ran stays readable until the run ends, but is not live.
  const auto* p = dynamic_cast<const TProcess*>(LiveHostObject(host));
  return p && !p->Freed();
}

void ReclaimFreedProcesses(const TProcess* keep) {
  // The list is swapped out first, so the loop works on its own copy and the survivors are
  // appended back afterwards.
  auto& list = FreedWhileRunning();
  if (list.empty()) return;
  std::vector<TProcess*> kept;
  std::vector<TProcess*> gone;
  gone.swap(list);
  for (TProcess* p : gone) {
    if (p == keep || p->Running()) {
      kept.push_back(p);
    } else {
      delete p;
    }
  }
  list.insert(list.end(), kept.begin(), kept.end());
}

// --- Creation -----------------------------------------------------------------------

TProcess* TProcess::Create(TInstance* object, const std::string& methodName) {
  // A negative reference count counts as no object.
  if (!object || object->refCount < 0)
    throw ERuntimeError(SJ("プロセスを作るオブジェクトがありません"));
  TRTTI* cls = object->Class();
  TNormalFunction* fn = nullptr;
  // fn stays nullptr here, and the second Create then runs the class's main code. A null
  // constructor or destructor lookup below falls through to the same case.
  if (methodName.empty()) {
    // the class's main code
  } else if (SameName(methodName, "constructor")) {
    fn = cls->ConstructorMethod();
  } else if (SameName(methodName, "destructor")) {
    fn = cls->DestructorMethod();
  } else {
    TFunction* found = cls->FindMethod(methodName);
    if (!found) throw ERuntimeError(SJ("メソッド") + methodName + SJ("は未定義です"));
    // Natives have no compiled code for a process to run.
    if (found->IsNative)
      throw ERuntimeError(SJ("Native関数") + methodName + SJ("は呼び出せません"));
    fn = static_cast<TNormalFunction*>(found);
  }
  return Create(object, fn);
}

TProcess* TProcess::Create(TInstance* object, TNormalFunction* fn) {
  if (!object || object->refCount < 0)
    throw ERuntimeError(SJ("プロセスを作るオブジェクトがありません"));
  TRTTI* cls = object->Class();
  TCompiledInfo* code = fn ? fn->Code : cls->Info;
  if (!code || code->Code.empty())
    throw ERuntimeError(SJ("クラス") + cls->Name + SJ("の実行するコードがありません"));
  const int32_t locals = fn ? static_cast<int32_t>(fn->LocalNames.size()) : 0;
  // A process may start at a method with parameters: each gets a null slot of its own.
  const int32_t params = fn ? static_cast<int32_t>(fn->ArgNames.size()) : 0;
  // Receiver, frame record and local 0 at least.
  if (locals + params > kStackSlots - 5) throw ERuntimeError(SJ("スタックがあふれました"));
  // A script that makes processes without end is stopped here, before their stacks use
  // up the script memory.
  if (liveProcesses >= kMaxProcesses)
    throw ERuntimeError("too many processes: more than " + std::to_string(kMaxProcesses) +
                        " at once");

  auto* p = new TProcess;
  p->freed_ = true;  // not live until it is made (an allocation below may fail)
  // Twice the size is allocated, so rounding up to a multiple of kStackBytes always leaves a whole
  // aligned area inside. Example: a block at 0x1230 gives an area at 0x1400 that ends at 0x1800,
  // within the block's end at 0x1A30.
  p->stackBlock_ = LowAlloc(2 * kStackBytes);
  p->Stack = reinterpret_cast<TValue*>(
      (reinterpret_cast<uintptr_t>(p->stackBlock_) + kStackBytes - 1) & ~(kStackBytes - 1));
  std::memset(p->Stack, 0, kStackBytes);
  ++liveProcesses;
  ++liveStacks;
  p->freed_ = false;

  // The base frame, as a call with no arguments would build it.
  TValue* receiver = p->StackTop();
  *receiver = TValue::Make(vkObject, LowAddress(object));
  ++object->refCount;
  for (int32_t k = 1; k <= params; ++k) receiver[-k] = TValue::Null();
  // The record fills fp+1..fp+4, directly below the parameters.
  TValue* fp = receiver - params - 5;
  TFrameRecord* record = FrameRecordOf(fp);
  record->function = LowAddress(fn);
  // returnIP 0 and callerFP 0 mark the base frame.
  record->returnIP = 0;
  record->argCount = params;
  record->receiver = LowAddress(receiver);
  record->callerFP = 0;
  for (int k = 0; k < locals; ++k) fp[-k] = TValue::Null();
  p->FP = fp;
  // SP is the last local; with no locals it is fp + 1, so the first push lands on local 0.
  p->SP = fp - locals + 1;
  p->This = receiver;
  p->IP = code->Code.data();
  return p;
}

TProcess::~TProcess() {
  LowFree(stackBlock_, 2 * kStackBytes);
}

TNormalFunction* TProcess::CurrentFunction() const {
  if (!FP) return nullptr;
  return FromLowAddress<TNormalFunction>(FrameRecordOf(FP)->function);
}

// --- Control ------------------------------------------------------------------------

void TProcess::Suspend() {
  Yielded = true;
  // Afterwards Granted holds the steps used. Example: 100 granted with 40 left gives 60, and Avail
  // 0 ends the chunk.
  Granted -= Avail;
  Avail = 0;
}

void TProcess::Halt() {
  Halted = true;
  Granted -= Avail;
  Avail = 0;
}

template <class Visit>
void TProcess::ForEachValue(Visit visit) {
  TValue* cur = SP;
  TValue* fp = FP;
  // A frame chain that leaves the stack area can only be damage: stop walking there.
  for (int frames = 0; fp && InStack(fp) && frames < kStackSlots; ++frames) {
    // Starting from std::max keeps the walk inside the area, and stopping at fp skips the four
    // record slots, which hold no values.
    for (TValue* s = std::max(cur, Stack); s <= fp; ++s) visit(s);
    const TFrameRecord* record = FrameRecordOf(fp);
    TValue* receiver = FromLowAddress<TValue>(record->receiver);
    // The walk stops on a record that does not fit the layout: the receiver is outside the area,
    // the count is negative, or the arguments would reach into the record at fp+1..fp+4.
    if (!InStack(receiver) || record->argCount < 0 || receiver - record->argCount <= fp + 4) break;
    for (TValue* s = receiver - record->argCount; s <= receiver; ++s) visit(s);
    // The caller's temporaries begin directly above this call's receiver.
    cur = receiver + 1;
    fp = FromLowAddress<TValue>(record->callerFP);
  }
  // Visited on its own, because once the outermost function returned FP is nullptr and the loop
  // does not run.
  if (ResultSlot) visit(ResultSlot);
}

void TProcess::Kill() {
  // Released makes a second Kill do nothing, so no value is released twice.
  if (Released) return;
  Halt();
  Released = true;
  ForEachValue([](TValue* slot) {
    TValue v = *slot;
    *slot = TValue::Null();
    try {
      ValueRelease(&v);
    } catch (const std::exception& e) {
      // A count that is already wrong: say so and go on releasing the rest.
      ConsolePrint(e.what());
    }
  });
}

void TProcess::Free() {
  Kill();
  // Kill still runs when the process is already freed, and the guard keeps the counters and the
  // deletion to one time.
  if (freed_) return;
  freed_ = true;
  --liveProcesses;
  --liveStacks;
  if (BootProcess == this) BootProcess = nullptr;
  if (Running()) {
    FreedWhileRunning().push_back(this);
    return;
  }
  delete this;
}

void TProcess::MarkRoots() {
  if (Released) return;
  ForEachValue([](TValue* slot) { MarkValue(slot); });
}

void TProcess::Abort(const std::string& text) {
  TTraceList trace;
  try {
    // The trace is taken before Kill clears the slots, because Trace reads the receiver slots to
    // find main code.
    trace = Trace();
  } catch (const std::exception&) {
    // The error itself still gets reported.
  }
  Status = 2;
  ++AbortedProcesses;
  ReportError(text, &trace, true);
  Kill();
}

void TProcess::AbortQuietly() {
  NoteFailure(kExitRuntimeError);
  Status = 2;
  ++AbortedProcesses;
  Kill();
}

// --- Inspection ---------------------------------------------------------------------

TTraceList TProcess::Trace() const {
  TTraceList trace;
  // The innermost frame starts at IP; each caller's position is the returnIP of the frame it
  // called.
  const uint32_t* pos = IP;
  TValue* fp = FP;
  for (int frames = 0; fp && InStack(fp) && frames < kStackSlots; ++frames) {
    const TFrameRecord* record = FrameRecordOf(fp);
    const TCompiledInfo* info = nullptr;
    if (auto* fn = FromLowAddress<TNormalFunction>(record->function)) {
      info = fn->Code;
    } else {
      // A record with function 0 is main code, whose source is found through the receiver's class.
      const TValue* receiver = FromLowAddress<TValue>(record->receiver);
      if (InStack(receiver) && receiver->tag == vkObject) info = ObjectOf(*receiver)->Class()->Info;
    }
    if (info && pos) {
      std::string text = info->SourcePosition(pos);
      size_t comma = text.rfind(',');
      // SourcePosition gives text such as "a/b,42": "a/b" is looked up under ResourceRoot, and a
      // frame is added only when it names a class.
      if (comma != std::string::npos && ResourceRoot) {
        auto* cls = dynamic_cast<TRTTI*>(ResourceRoot->FindPath(text.substr(0, comma)));
        if (cls) trace.Add(cls->Src, std::atoi(text.c_str() + comma + 1));
      }
    }
    pos = FromLowAddress<uint32_t>(record->returnIP);
    fp = FromLowAddress<TValue>(record->callerFP);
  }
  return trace;
}

void TProcess::DumpStacks(std::vector<std::string>& lines) const {
  // After Kill the slots hold only nulls, so nothing is dumped.
  if (Released) return;
  TValue* cur = SP;
  TValue* fp = FP;
  for (int frames = 0; fp && InStack(fp) && frames < kStackSlots; ++frames) {
    lines.push_back("stacks");
    for (TValue* s = std::max(cur, Stack); s <= fp; ++s) lines.push_back(ValueToText(s));
    const TFrameRecord* record = FrameRecordOf(fp);
    TValue* receiver = FromLowAddress<TValue>(record->receiver);
    if (!InStack(receiver) || record->argCount < 0 || receiver - record->argCount <= fp + 4) break;
    lines.push_back("args/this " + std::to_string(record->argCount));
    for (TValue* s = receiver - record->argCount; s <= receiver; ++s)
      lines.push_back(ValueToText(s));
    cur = receiver + 1;
    fp = FromLowAddress<TValue>(record->callerFP);
  }
  lines.push_back("-----------");
  // The top slot is the base receiver, which holds the result once the outermost function
  // returned.
  lines.push_back(ValueToText(StackTop()));
}

}  // namespace belno
