#include "vm/instances.h"

#include <exception>
#include <unordered_set>

#include "base/console.h"
#include "vm/rtti.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

std::unordered_set<const TInstance*>& Revived() {
  static auto* revived = new std::unordered_set<const TInstance*>;
  return *revived;
}

bool destructorsSuppressed = false;

}  // namespace

TNoDestructorsScope::TNoDestructorsScope() : saved_(destructorsSuppressed) {
  destructorsSuppressed = true;
}
TNoDestructorsScope::~TNoDestructorsScope() {
  destructorsSuppressed = saved_;
}

void NoteRevived(TInstance* inst) {
  Revived().insert(inst);
}

void ForgetRevived(const TInstance* inst) {
  Revived().erase(inst);
}

void RunInstanceDestructor(TInstance* inst) {
  if (!Revived().empty() && Revived().erase(inst)) return;  // it ran already
  if (destructorsSuppressed) return;
  if (TDestructor* destructor = inst->Class()->DestructorMethod();
      destructor && ScriptHooks().runDestructor)
    ScriptHooks().runDestructor(inst, destructor);
}

void ReleaseInstanceFields(TInstance* inst) {
  TRTTI* cls = inst->Class();
  const int32_t fields = cls->InstanceFieldCount();
  TValue* slots = inst->Fields();
  int32_t i = 0;
  try {
    for (; i < fields; ++i) {
      ValueRelease(&slots[i]);
      slots[i] = TValue::Null();
    }
  } catch (const std::exception&) {
    std::string field = i < cls->FieldNames.Count() ? cls->FieldNames.NameAt(i) : std::to_string(i);
    ConsolePrint("Decref failed at " + cls->Name + "." + field);
  }
  // A free block holds no values, so nothing can release them a second time.
  for (; i < fields; ++i) slots[i] = TValue::Null();
}

bool DestroyInstance(TInstance* inst) {
  const bool unreferenced = inst->refCount == 0;
  RunInstanceDestructor(inst);
  // Freeing it now would leave whoever the destructor gave it to with a dead object
  // (and its block handed to the next new instance).
  if (unreferenced && inst->refCount > 0) {
    NoteRevived(inst);
    return false;
  }
  ReleaseInstanceFields(inst);
  inst->refCount = -1;
  return true;
}

}  // namespace belno
