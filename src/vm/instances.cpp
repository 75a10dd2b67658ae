#include "vm/instances.h"

#include <exception>

#include "base/console.h"
#include "vm/rtti.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno {

void RunInstanceDestructor(TInstance* inst) {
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

void DestroyInstance(TInstance* inst) {
  RunInstanceDestructor(inst);
  ReleaseInstanceFields(inst);
  inst->refCount = -1;
}

}  // namespace belno
