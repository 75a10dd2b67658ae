#include "vm/value_ops.h"

#include <typeinfo>

#include "platform/text.h"
#include "vm/kernel_classes.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/string_body.h"
#include "vm/symbols.h"

namespace belno {
namespace {

// A reference chain longer than this (or one that loops back) prints as "[...]".
constexpr int kMaxRefDepth = 16;

std::string Text(const TValue* v, int depth) {
  switch (v->tag) {
    case vkNull:
      return "null";
    case vkInt:
      return std::to_string(v->i);
    case vkFloat:
      return FloatToText(v->f);
    case vkObject: {
      const TInstance* inst = ObjectOf(*v);
      if (!inst) return "null";
      if (const std::string* text = StringText(inst)) return *text;
      const TRTTI* cls = inst->Class();
      return (cls ? cls->Name : std::string()) + "@" + std::to_string(ObjectIdentity(inst));
    }
    case vkRef: {
      const TValue* target = v->RefTarget();
      if (!target) return "[null]";
      if (depth >= kMaxRefDepth) return "[...]";
      std::string out = "[";
      out += Text(target, depth + 1);
      out += ']';
      return out;
    }
    case vkHost: {
      // A freed or made-up host value prints as the value that would make it again.
      if (v->u == 0) return "null";
      const THostObject* host = HostOf(*v);
      return host ? host->HostClassName() : "TObject(" + std::to_string(v->u) + ")";
    }
    case vkError:
      return "Error #" + std::to_string(v->i);
    case vkUnset:
      return SJ("変数") + SymbolName(v->i);
    default:
      return "Unknown #" + std::to_string(v->tag);
  }
}

// The String class's "_body" slot, found by symbol and remembered for the next call.
int32_t BodyIndex(const TRTTI* cls) {
  static int32_t hint = -1;
  int32_t index = cls->FieldIndex(SymBody, hint);
  return index < cls->InstanceFieldCount() ? index : -1;
}

}  // namespace

void ReleaseLastReference(TValue* v) {
  TInstance* obj = ObjectOf(*v);
  if (obj->refCount == 1) {
    obj->refCount = 0;
    if (TRTTI* cls = obj->Class()) cls->NoteUnreferenced(obj);
    return;
  }
  // Releasing a reference that was never counted (or an object already destroyed):
  // the count is left as it was, so the block is not taken for a free one.
  throw ERuntimeError(ValueToText(v) + SJ(":参照カウントが負になりました"));
}

std::string ValueToText(const TValue* v) {
  return Text(v, 0);
}

std::string ValueToSource(const TValue* v) {
  if (v->tag == vkObject) {
    const TInstance* inst = ObjectOf(*v);
    if (const std::string* text = inst ? StringText(inst) : nullptr) return "\"" + *text + "\"";
    return "objectFromID(" + std::to_string(ObjectIdentity(inst)) + ")";
  }
  if (v->tag == vkUnset) return std::string();
  return ValueToText(v);
}

void StoreObject(TValue* v, TInstance* inst) {
  ValueRelease(v);
  if (!inst) {
    *v = TValue::Null();
    return;
  }
  *v = TValue::Make(vkObject, LowAddress(inst));
  ++inst->refCount;
}

void StoreHost(TValue* v, THostObject* obj) {
  ValueRelease(v);
  *v = obj ? HostValue(obj) : TValue::Null();
}

void StoreString(TValue* v, std::string_view text) {
  // The new string exists before the old content goes, so a text taken from the slot's
  // own string stays valid.
  TInstance* str = NewStringObject(text);
  StoreObject(v, str);
}

void StoreStringMoved(TValue* v, std::string&& text) {
  TInstance* str = NewStringObjectMoved(std::move(text));
  StoreObject(v, str);
}

TInstance* NewStringObject(std::string_view text) {
  return NewStringObjectMoved(std::string(text));
}

TInstance* NewStringObjectMoved(std::string&& text) {
  TRTTI* cls = StringClass;
  if (!cls) throw ERuntimeError(SJ("classes.lang.Stringが見つかりません"));
  int32_t body = BodyIndex(cls);
  if (body < 0) throw ERuntimeError(SJ("変数_bodyは定義されていません"));
  TInstance* inst = cls->NewInstance();
  inst->Fields()[body] = HostValue(new TfString(std::move(text)));
  return inst;
}

const std::string* StringText(const TInstance* inst) {
  const TRTTI* cls = inst->Class();
  if (!cls || cls != StringClass) return nullptr;
  int32_t body = BodyIndex(cls);
  if (body < 0) return nullptr;
  const TValue& slot = inst->Fields()[body];
  if (slot.tag != vkHost) return nullptr;
  // TfString is final: comparing the dynamic type is exact, and far cheaper
  // than a dynamic_cast on every key comparison of a hash table.
  const THostObject* host = HostOf(slot);
  if (!host || typeid(*host) != typeid(TfString)) return nullptr;
  return &static_cast<const TfString*>(host)->Text;
}

TValue* FieldSlot(TInstance* inst, int32_t symbol, int32_t& hint) {
  if (!inst) return nullptr;
  const TRTTI* cls = inst->Class();
  int32_t index = cls->FieldIndex(symbol, hint);
  // A name added to the class after its instances were laid out has no slot in them.
  if (index < 0 || index >= cls->InstanceFieldCount()) return nullptr;
  return &inst->Fields()[index];
}

TValue* FieldSlot(TInstance* inst, int32_t symbol) {
  int32_t hint = -1;
  return FieldSlot(inst, symbol, hint);
}

TValue* FieldSlotByName(TInstance* inst, std::string_view name) {
  int32_t symbol = FindSymbol(name);
  return symbol < 0 ? nullptr : FieldSlot(inst, symbol);
}

bool SetFieldByName(TInstance* inst, std::string_view name, const TValue* v) {
  TValue* slot = FieldSlotByName(inst, name);
  if (!slot) return false;
  AssignValue(slot, v);
  return true;
}

}  // namespace belno
