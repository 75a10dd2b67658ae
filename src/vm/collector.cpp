#include "vm/collector.h"

#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/console.h"
#include "base/time_analyzer.h"
#include "lang/lex_elem.h"
#include "lang/result_list.h"
#include "vm/collector_hooks.h"
#include "vm/functions.h"
#include "vm/instances.h"
#include "vm/interpreter.h"
#include "vm/low_memory.h"
#include "vm/process.h"
#include "vm/resource.h"
#include "vm/rtti.h"
#include "vm/string_body.h"
#include "vm/symbols.h"
#include "vm/value_list.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

// --- Marking ------------------------------------------------------------------------

// Instances marked for the first time and not visited yet. Whoever marks first while
// nothing is being visited drains the list; marks made meanwhile (by fields, or by
// "gc_mark" methods through native_gc_mark) only add to it.
std::vector<TInstance*>& ToVisit() {
  static auto* list = new std::vector<TInstance*>;
  return *list;
}
bool visiting = false;

// Runs the class's "gc_mark" method for the instance in a short-lived process. Its
// errors end that process only (Run reports them).
void RunGcMark(TInstance* inst) {
  TFunction* fn = inst->Class()->FindMethod(SymGcMark);
  if (!fn || fn->IsNative) return;
  TProcess* p = nullptr;
  try {
    p = TProcess::Create(inst, SymbolName(SymGcMark));
  } catch (const std::exception& e) {
    ReportError(e.what(), nullptr, true);
    return;
  }
  RunOnce(p);
  p->Free();
}

void Visit(TInstance* inst) {
  // A free block (a count gone wrong) holds nothing to follow.
  if (inst->refCount < 0) return;
  RunGcMark(inst);
  if (inst->refCount < 0) return;
  TRTTI* cls = inst->Class();
  const int32_t fields = cls->InstanceFieldCount();
  TValue* slots = inst->Fields();
  for (int32_t i = 0; i < fields; ++i) CollectorMarkValue(&slots[i]);
}

// --- Sweeping -----------------------------------------------------------------------

// Set while a collection sweeps: unmarked instances are gathered (and pinned with one
// extra count, so that nothing frees or reuses them early) and destroyed together.
bool gathering = false;
std::vector<TInstance*>& Garbage() {
  static auto* list = new std::vector<TInstance*>;
  return *list;
}

// Calls visit(target) for every field of `g` that holds an object of the garbage.
template <class Visit>
void ForEachGarbageTarget(TInstance* g, const std::unordered_map<TInstance*, int64_t>& garbage,
                          Visit visit) {
  const int32_t fields = g->Class()->InstanceFieldCount();
  TValue* slots = g->Fields();
  for (int32_t i = 0; i < fields; ++i) {
    if (slots[i].tag != vkObject) continue;
    TInstance* target = ObjectOf(slots[i]);
    if (garbage.count(target)) visit(target);
  }
}

// For every garbage object, its count less the references other garbage holds: the
// references from outside (the pin, host structures, anything a destructor stored).
std::unordered_map<TInstance*, int64_t> OutsideReferences(const std::vector<TInstance*>& garbage) {
  std::unordered_map<TInstance*, int64_t> outside;
  for (TInstance* g : garbage) outside.emplace(g, g->refCount);
  for (TInstance* g : garbage)
    ForEachGarbageTarget(g, outside, [&outside](TInstance* t) { --outside[t]; });
  return outside;
}

// The garbage that must live on after all: objects a destructor made reachable again
// (they gained references from outside while the destructors ran), and everything such
// an object refers to.
std::unordered_set<TInstance*> Survivors(const std::vector<TInstance*>& garbage,
                                         const std::unordered_map<TInstance*, int64_t>& before) {
  const std::unordered_map<TInstance*, int64_t> after = OutsideReferences(garbage);
  std::unordered_set<TInstance*> survivors;
  std::vector<TInstance*> reach;
  for (TInstance* g : garbage)
    if (after.at(g) > before.at(g)) reach.push_back(g);
  while (!reach.empty()) {
    TInstance* g = reach.back();
    reach.pop_back();
    if (!survivors.insert(g).second) continue;
    ForEachGarbageTarget(g, after, [&reach](TInstance* t) { reach.push_back(t); });
  }
  return survivors;
}

// The garbage with every object before the objects it refers to (as far as cycles
// allow): a destructor then runs while what its object refers to is still whole.
std::vector<TInstance*> ReferrersFirst(const std::vector<TInstance*>& garbage) {
  std::unordered_map<TInstance*, int64_t> state;  // 0 unseen, 1 being visited, 2 done
  for (TInstance* g : garbage) state.emplace(g, 0);
  std::vector<TInstance*> finished;  // every object after all it refers to
  finished.reserve(garbage.size());
  struct Frame {
    TInstance* inst;
    int32_t field;
  };
  std::vector<Frame> path;
  for (TInstance* start : garbage) {
    if (state[start] != 0) continue;
    state[start] = 1;
    path.push_back({start, 0});
    while (!path.empty()) {
      Frame& top = path.back();
      const int32_t fields = top.inst->Class()->InstanceFieldCount();
      TInstance* next = nullptr;
      while (top.field < fields && !next) {
        const TValue& v = top.inst->Fields()[top.field++];
        if (v.tag != vkObject) continue;
        auto it = state.find(ObjectOf(v));
        if (it != state.end() && it->second == 0) next = it->first;
      }
      if (next) {
        state[next] = 1;
        path.push_back({next, 0});
      } else {
        state[top.inst] = 2;
        finished.push_back(top.inst);
        path.pop_back();
      }
    }
  }
  return std::vector<TInstance*>(finished.rbegin(), finished.rend());
}

// Destroys pinned instances together. A sweep keeps what a destructor made reachable
// (`keepRevived`); forgetting a tree destroys everything it gathered.
void DestroyGarbage(const std::vector<TInstance*>& found, bool keepRevived) {
  const std::vector<TInstance*> garbage = ReferrersFirst(found);
  const std::unordered_map<TInstance*, int64_t> before = OutsideReferences(garbage);
  // Destructors first, while every object they may look at is intact.
  for (TInstance* g : garbage) RunInstanceDestructor(g);
  const std::unordered_set<TInstance*> survivors =
      keepRevived ? Survivors(garbage, before) : std::unordered_set<TInstance*>();
  for (TInstance* g : garbage)
    if (!survivors.count(g)) ReleaseInstanceFields(g);
  for (TInstance* g : garbage) {
    if (survivors.count(g)) {
      // Its destructor ran: when it goes for good, it does not run again.
      NoteRevived(g);
      // The pin goes; the references it gained keep it.
      if (--g->refCount == 0) g->Class()->NoteUnreferenced(g);
    } else {
      g->refCount = -1;
      g->marks = 0;
      g->Class()->NoteUnreferenced(g);
    }
  }
}

// --- Passes -------------------------------------------------------------------------

class ModeScope {
 public:
  explicit ModeScope(bool check) : saved_(CheckMode) { CheckMode = check; }
  ~ModeScope() { CheckMode = saved_; }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  bool saved_;
};

bool collecting = false;

// MarkObjects on the root, MarkRoots of the boot process, Sweep on the root.
void MarkAndSweepPass() {
  ProfileScope pause(Profiler(), kCollectorCheckpoint);
  ResourceRoot->MarkObjects();
  if (BootProcess) BootProcess->MarkRoots();
  if (CheckMode) {
    ResourceRoot->Sweep();
    return;
  }
  gathering = true;
  try {
    ResourceRoot->Sweep();
  } catch (...) {
    gathering = false;
    std::vector<TInstance*> garbage;
    garbage.swap(Garbage());
    DestroyGarbage(garbage, true);
    throw;
  }
  gathering = false;
  std::vector<TInstance*> garbage;
  garbage.swap(Garbage());
  DestroyGarbage(garbage, true);
}

bool CanCollect() {
  if (!BootProcess || !ResourceRoot || collecting) return false;
  if (CurrentProcess) {
    ConsolePrint("GC: a script is running; nothing is collected");
    return false;
  }
  return true;
}

void ClearObjectList() {
  if (CollectorView().clearObjectList) CollectorView().clearObjectList();
}

class CollectingScope {
 public:
  CollectingScope() { collecting = true; }
  ~CollectingScope() { collecting = false; }
  CollectingScope(const CollectingScope&) = delete;
  CollectingScope& operator=(const CollectingScope&) = delete;
};

// Set while a tree forgets its objects: ForgetInstance gathers (and pins) them.
bool forgetting = false;
std::vector<TInstance*>& Forgotten() {
  static auto* list = new std::vector<TInstance*>;
  return *list;
}

void DestroyForgotten() {
  std::vector<TInstance*> forgotten;
  forgotten.swap(Forgotten());
  DestroyGarbage(forgotten, false);
}

}  // namespace

void ForgetTogether(const std::function<void()>& forget) {
  if (forgetting) {
    forget();
    return;
  }
  forgetting = true;
  try {
    forget();
  } catch (...) {
    forgetting = false;
    DestroyForgotten();
    throw;
  }
  forgetting = false;
  DestroyForgotten();
}

void ForgetInstance(TInstance* inst) {
  if (forgetting) {
    ++inst->refCount;
    Forgotten().push_back(inst);
    return;
  }
  DestroyInstance(inst);
  inst->Class()->NoteUnreferenced(inst);
}

TCollectorView& CollectorView() {
  static TCollectorView view;
  return view;
}

void CollectorMarkValue(TValue* value) {
  if (value && value->tag == vkObject) CollectorMarkInstance(ObjectOf(*value));
}

void CollectorMarkInstance(TInstance* inst) {
  if (!inst) return;
  if (inst->marks > 0) {
    ++inst->marks;
    return;
  }
  inst->marks = 1;
  std::vector<TInstance*>& list = ToVisit();
  list.push_back(inst);
  if (visiting) return;
  visiting = true;
  try {
    while (!list.empty()) {
      TInstance* next = list.back();
      list.pop_back();
      Visit(next);
    }
  } catch (...) {
    list.clear();
    visiting = false;
    throw;
  }
  visiting = false;
}

void CollectorSweepInstance(TInstance* inst) {
  if (CheckMode) {
    if (inst->refCount < inst->marks - 1) {
      TRTTI* cls = inst->Class();
      const std::string line = cls->DisplayName() + ":r=" + std::to_string(inst->marks - 1) +
                               ",f=" + std::to_string(inst->refCount) + "," +
                               std::to_string(ObjectIdentity(inst));
      if (CollectorView().addObjectLine) {
        CollectorView().addObjectLine(line);
      } else {
        ConsolePrintDetail(line);
      }
    }
  } else if (inst->marks == 0) {
    if (gathering) {
      ++inst->refCount;
      Garbage().push_back(inst);
    } else {
      DestroyInstance(inst);
    }
  }
  inst->marks = 0;
}

void InstallCollector() {
  CollectorHooks().markValue = &CollectorMarkValue;
  CollectorHooks().markInstance = &CollectorMarkInstance;
  CollectorHooks().sweepInstance = &CollectorSweepInstance;
}

void CollectGarbage() {
  if (!CanCollect()) return;
  CollectingScope collecting;
  ClearObjectList();
  {
    ModeScope check(true);
    MarkAndSweepPass();
  }
  ModeScope destroy(false);
  MarkAndSweepPass();
}

void CollectAfterStop() {
  if (!ResourceRoot || collecting || CurrentProcess) return;
  CollectingScope collecting;
  ModeScope destroy(false);
  MarkAndSweepPass();
}

void CollectOnce() {
  if (!CanCollect()) return;
  CollectingScope collecting;
  ClearObjectList();
  MarkAndSweepPass();
}

std::string GCStatistics() {
  const int64_t listCells = ArrayCellsLive();
  return "// GC=" + std::to_string(LowBlocksInUse()) +
         " gar=" + std::to_string(lang::LiveLexElemCount()) +
         " resgar=" + std::to_string(lang::LiveResultListCount()) +
         " stk=" + std::to_string(StackLiveCount()) + " prc=" + std::to_string(ProcessLiveCount()) +
         "list=" + std::to_string(listCells) + "/" + std::to_string(ValueCellLiveCount()) +
         "// tfstr=" + std::to_string(TfStringLiveCount()) +
         " func=" + std::to_string(FunctionLiveCount());
}

}  // namespace belno
