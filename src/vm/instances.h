// Destroying script objects.
#pragma once

#include "vm/value.h"

namespace belno {

// Runs the class's destructor (when it has one and an interpreter is installed),
// releases every field in field order and marks the block free (RefCount -1). A field
// whose release fails prints "Decref failed at " + class + "." + field and the
// remaining fields are not released; the block is freed all the same.
// An object nothing referred to (count 0) whose destructor stored a reference to it
// somewhere (a global, a field of a live object) has come back to life: it is kept as it
// is, and false is returned; its destructor does not run a second time (two objects
// whose destructors store themselves in one global would otherwise revive each other
// without end). An object still referenced (a tree forgetting its objects) is destroyed
// whatever its destructor does.
bool DestroyInstance(TInstance* inst);

// Marks an object whose destructor ran and that lives on (the collector's survivors):
// its next destruction skips the destructor.
void NoteRevived(TInstance* inst);
// A block whose memory goes: it is no longer a revived object.
void ForgetRevived(const TInstance* inst);

// The steps of DestroyInstance, for the collector, which destroys its garbage together:
// the destructor in a short-lived process of its own (a destructor that suspends is
// not resumed; its errors end that process only; skipped for a revived object) ...
void RunInstanceDestructor(TInstance* inst);
// ... and the release of the fields (each left null), with the "Decref failed at " line.
void ReleaseInstanceFields(TInstance* inst);

// While one lives, objects are destroyed without running their destructors: the last
// round of forgetting a tree whose destructors keep making new objects.
class TNoDestructorsScope {
 public:
  TNoDestructorsScope();
  ~TNoDestructorsScope();
  TNoDestructorsScope(const TNoDestructorsScope&) = delete;
  TNoDestructorsScope& operator=(const TNoDestructorsScope&) = delete;

 private:
  bool saved_;
};

}  // namespace belno
