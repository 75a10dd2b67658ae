/*
 * Moves ownership of a host list into a new script Array through two globals, then decides from
 * what the Array holds who owns the list.
 */
#include "natives/array_from_list.h"

#include <string>

#include "platform/text.h"
#include "vm/globals.h"
#include "vm/runtime_error.h"
#include "vm/script_hooks.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

// True when `$_2` holds an object whose element list "_x" is `list`.
bool ArrayTookList(const TValueList* list) {
  const TValue* made = FindGlobal("$_2");
  TInstance* array = made ? ValueToObject(made) : nullptr;
  const TValue* x = array ? FieldSlotByName(array, "_x") : nullptr;
  return x && x->tag == vkHost && HostOf(*x) == list;
}

}  // namespace

void AssignNewArray(TValue* dst, std::unique_ptr<TValueList> list, const std::string& failure) {
  TValue listValue = HostValue(list.get());
  if (!SetGlobal("$_1", &listValue))
    throw ERuntimeError(failure + SJ("(グローバル変数がありません)"));
  // Returns true and lets the unique_ptr go when the Array took the list; otherwise clears "$_1"
  // if it still names the list, because the unique_ptr frees it on return.
  auto settle = [&list] {
    if (ArrayTookList(list.get())) {
      (void)list.release();
      return true;
    }
    TValue null = TValue::Null();
    if (TValue* g = FindGlobal("$_1"); g && g->tag == vkHost && HostOf(*g) == list.get())
      AssignValue(g, &null);
    return false;
  };
  try {
    EvalSnippet("$_2=new Array();$_2._setBody($_1);");
  } catch (...) {
    // Ownership settles even when the snippet throws.
    settle();
    throw;
  }
  if (!settle()) throw ERuntimeError(failure);
  AssignValue(dst, FindGlobal("$_2"));
}

}  // namespace belno::natives
