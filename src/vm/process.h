// Processes: cooperative threads of script execution.
//
// A process owns a fixed stack of 128 value slots, a chain of call frames and the step
// counters of the interpreter. Every game object that acts over time runs in one; the
// frame loop runs the page's BootProcess; destructors, "gc_mark" methods and evaluated
// snippets run in short-lived ones. All share the one user-interface thread: a process
// gives up control by yielding (Suspend), by finishing (Halt), or by using up the steps
// of its current Run.
//
// Stack layout around a call, from higher to lower slots: the receiver slot (becomes the
// callee's This and, after the return, holds the result), the arguments a1..an, the
// four slots of the frame record, local 0 (the callee's FP), locals 1..m-1, then the
// callee's temporaries. The stack grows toward lower slots; SP is the slot pushed last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/trace_list.h"
#include "vm/value.h"

namespace belno {

class TNormalFunction;

// A Run of this many steps (or of 0 or fewer) is unlimited; a StepBudget of this
// much means the debugger does not limit the run.
inline constexpr int32_t kUnlimitedSteps = 123456;
inline constexpr int32_t kStackSlots = 128;
inline constexpr uintptr_t kStackBytes = kStackSlots * 8;  // a power of two
// Processes alive at once (each holds two stack areas of the script memory).
inline constexpr int64_t kMaxProcesses = 100000;

// The four slots between a call's last argument and its local 0, as 32-bit words.
struct TFrameRecord {
  uint32_t function;           // the called TNormalFunction; 0 for a class's main code
  uint32_t returnIP;           // code position after the call; 0 in the base frame
  int32_t argCount;            // arguments the call site passed
  uint32_t receiver;           // the receiver slot
  uint32_t callerFP;           // the caller's frame; 0 in the base frame
  uint32_t callerPosition[3];  // the caller's Position, written and never read
};
static_assert(sizeof(TFrameRecord) == 4 * sizeof(TValue), "a frame record fills four slots");

// The record of the frame whose local 0 is `fp`: the four slots above it.
inline TFrameRecord* FrameRecordOf(TValue* fp) {
  return reinterpret_cast<TFrameRecord*>(fp + 1);
}

class TProcess : public THostObject {
 public:
  // A new process that will run `methodName` on `object`: the class's main code for an
  // empty name, its constructor for "constructor", its destructor for "destructor", any
  // other method by name. A name the class does not define raises
  // "メソッド" + name + "は未定義です" and no process is made.
  static TProcess* Create(TInstance* object, const std::string& methodName);
  // A new process that will run `fn` on `object` (the class's main code when `fn` is
  // nullptr): what Create does once it has chosen the function.
  static TProcess* Create(TInstance* object, TNormalFunction* fn);

  std::string HostClassName() const override { return "TProcess"; }

  // The current Run ends after the current instruction; the next Run resumes after it.
  void Suspend();
  // Ends the process for good (same step accounting as Suspend).
  void Halt();
  // Halts, then releases every value on the stack and the result, once.
  void Kill();
  // Kills the process and frees it. A process freed while it runs (by a native it
  // called) stays readable as a halted process until no run is in progress.
  void Free();
  // Marks every value on the stack and the result for the collector.
  void MarkRoots();
  // The call chain, innermost call first: each frame's class source and source offset.
  TTraceList Trace() const;
  // A textual dump of the stack, frame by frame (the debugger window's stack list).
  void DumpStacks(std::vector<std::string>& lines) const;
  // Aborts the process with a run-time error: the text is reported with the trace and a
  // dialog, Status becomes 2 and the process is killed.
  void Abort(const std::string& text);
  // The same without a report (one was made for the same cause already).
  void AbortQuietly();

  bool Running() const { return runDepth_ > 0; }
  bool Freed() const { return freed_; }
  // The lowest and the highest slot of the stack area.
  TValue* StackBase() const { return Stack; }
  TValue* StackTop() const { return Stack + (kStackSlots - 1); }
  bool InStack(const TValue* slot) const { return slot >= Stack && slot <= StackTop(); }
  // The function of the innermost frame; nullptr in main code or without a frame.
  TNormalFunction* CurrentFunction() const;

  // --- Registers (the interpreter keeps them in locals while it runs a chunk) ---
  uint32_t* IP = nullptr;  // next instruction
  TValue* SP = nullptr;    // slot pushed last
  TValue* FP = nullptr;    // local 0 of the current frame; nullptr once the outermost returned
  TValue* This = nullptr;  // receiver slot of the current frame
  int32_t Avail = 0;       // steps left in the current chunk
  int32_t Granted = 0;     // steps granted to the chunk; after it, the steps used
  bool Yielded = false;
  bool Halted = false;
  bool Released = false;             // Kill has released the stack
  uint8_t Status = 0;                // 2 after a run-time error aborted the process
  int32_t CutRuns = 0;               // Runs in a row that used their whole step count
  TValue* ResultSlot = nullptr;      // the base receiver slot once the outermost function returned
  uint32_t Position[3] = {0, 0, 0};  // class, source position and one word of the last Point
  // The 128 slots, lowest first. The area is aligned to its own size, so a push can
  // tell from SP alone whether the area is full.
  TValue* Stack = nullptr;

 private:
  friend void Run(TProcess* process, int32_t steps);
  friend void ReclaimFreedProcesses(const TProcess* keep);
  TProcess() = default;
  ~TProcess() override;

  // Calls `visit` on every slot holding a value of the process: each frame's
  // temporaries and locals, its arguments and receiver, then the result slot.
  template <class Visit>
  void ForEachValue(Visit visit);

  int32_t runDepth_ = 0;  // Run calls in progress for this process (0 or 1)
  bool freed_ = false;
  void* stackBlock_ = nullptr;  // the allocation the aligned area lies in
};

// --- Global process state ---------------------------------------------------------

// The process whose Run is executing; nullptr outside any run, restored after nested runs.
extern TProcess* CurrentProcess;
// The process the frame loop runs (page loading makes it).
extern TProcess* BootProcess;
// How many processes a run-time error has aborted since the program started.
extern int64_t AbortedProcesses;
// Set at program start; page loading clears it for "execute" and sets it for "design".
extern bool DesignMode;
// The debugger's step budget; kUnlimitedSteps unless the debugger limits it.
extern int32_t StepBudget;
// Set by Run when a process used its whole step count.
extern bool Preempted;

// Live processes ("prc=") and allocated stacks ("stk=") for the statistics line.
int32_t ProcessLiveCount();
int32_t StackLiveCount();

// True when `host` is a process that exists and has not been freed: natives check a
// handle a script passes before they use it.
bool IsLiveProcess(const THostObject* host);

// Frees the memory of processes freed during their own run, except `keep`. Run calls it
// when no run is in progress.
void ReclaimFreedProcesses(const TProcess* keep);

}  // namespace belno
