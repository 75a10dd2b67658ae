// The mark-and-sweep collector.
//
// Reference counting marks an instance reusable when its last counted reference goes;
// the collector, started on request (the debugger's "GC" button, the splash window's
// command), destroys the instances no root reaches: reference cycles, objects held only
// by forgotten host structures. Roots are the script objects of all resources, the
// values of all globals, the boot process's stack and result, and whatever the
// "gc_mark" methods of reached objects mark (arrays their elements, processes their
// stacks, through native_gc_mark and native_proc_mark).
//
// A collection runs twice over the tree. The first pass, in check mode, gives every
// live instance one extra mark from its class and destroys nothing: an instance whose
// count is lower than the references found (marks - 1) is listed as suspicious. The
// second pass destroys every instance that was not marked.
//
// Marking keeps its own list of instances still to visit instead of recursing, so a
// long chain of objects cannot exhaust the machine stack.
//
// The garbage of one sweep is destroyed together: first every destructor runs, an
// object's before those of the objects it refers to (as far as cycles allow), so each
// still sees what it refers to intact; then the fields are released, then the blocks
// become free. References between garbage objects thus never release a block that is
// already free ("Decref failed at " stays the sign of a count that was wrong), and an
// object that a destructor stored somewhere reachable survives with what it refers to.
#pragma once

#include <functional>
#include <string>

#include "vm/value.h"

namespace belno {

// The profiler checkpoint of one mark-and-sweep pass: its longest pass is the longest
// pause the collector made.
inline constexpr int kCollectorCheckpoint = 67;

// Where the collector's findings go: the debugger window's object list. Without a
// debugger window the lines go to the console.
struct TCollectorView {
  std::function<void()> clearObjectList;
  // Shows the debugger window and adds the line to its object list.
  std::function<void(const std::string&)> addObjectLine;
};
TCollectorView& CollectorView();

// Makes the tree's MarkObjects and Sweep (and native_gc_mark, native_proc_mark) reach
// the collector. The script runtime installs it with the interpreter.
void InstallCollector();

// Marks the instance `value` names; nothing for other values.
void CollectorMarkValue(TValue* value);
// Counts one mark; on the first, runs the class's "gc_mark" method and marks the fields.
void CollectorMarkInstance(TInstance* instance);
// In check mode lists a suspicious instance; otherwise destroys an unmarked one. The
// marks are reset either way.
void CollectorSweepInstance(TInstance* instance);

// The debugger's "GC" button: without a boot process nothing happens. Not while a
// script runs (a native showing a dialog lets the button be pressed mid-step): the
// objects only the running code holds would look unreachable.
void CollectGarbage();
// The splash window's GC command: one mark and sweep in the current mode.
void CollectOnce();
// Page unloading, once every process has stopped: one destroying mark and sweep whose
// only roots are the resource tree (its objects and the globals). Nothing happens
// while a script runs.
void CollectAfterStop();

// Forgetting a tree's objects (page unloading): the tree's ForgetObjects runs inside
// ForgetTogether, and class records hand their instances to ForgetInstance. Nested calls
// add to the outermost one, which destroys every instance gathered together, as a sweep
// does (destructors referrers first, then the fields, then the blocks) but keeping
// none: while destructors run, no block of the tree is free to be reused while
// something still refers to it, and releasing a reference between two of them never
// fails. Outside ForgetTogether an instance is destroyed at once.
void ForgetTogether(const std::function<void()>& forget);
void ForgetInstance(TInstance* instance);

// "// GC=" arena blocks, " gar=" tokens, " resgar=" parse-tree lists, " stk=" process
// stacks, " prc=" processes, "list=" cells the Array natives added and not freed yet,
// "/" value cells live, "// tfstr=" string bodies, " func=" function records. The frame
// loop shows it in the debugger window's caption.
std::string GCStatistics();

}  // namespace belno
