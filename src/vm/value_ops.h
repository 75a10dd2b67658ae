// Operations on value slots.
//
// Every read or write of script data goes through these. Setters take the slot,
// release its old content first (which may raise the negative-count error, leaving the
// slot as it was) and then store. A counted reference is a vkObject value held in a
// slot: storing one adds a reference, overwriting or discarding it drops one. Dropping
// the last reference never destroys the object; its class reuses the block later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vm/float_text.h"
#include "vm/value.h"

namespace belno {

class THostObject;

// --- Counting ---------------------------------------------------------------------

// Out of line: the count reaches 0 (the block becomes reusable) or would go negative
// (raises display text + ":参照カウントが負になりました", leaving the count as it was).
void ReleaseLastReference(TValue* v);

inline void ValueAddRef(TValue* v) {
  if (v->tag == vkObject) ++ObjectOf(*v)->refCount;
}

inline void ValueRelease(TValue* v) {
  if (v->tag != vkObject) return;
  TInstance* obj = ObjectOf(*v);
  if (obj->refCount > 1) {
    --obj->refCount;
    return;
  }
  ReleaseLastReference(v);
}

// --- Reading ----------------------------------------------------------------------

inline int32_t ValueToInt(const TValue* v) {
  switch (v->tag) {
    case vkInt:
      return v->i;
    case vkFloat:
      return TruncateFloat(v->f);
    case vkObject:
      return 1;
    default:
      return 0;
  }
}

inline float ValueToFloat(const TValue* v) {
  if (v->tag == vkInt) return static_cast<float>(v->i);
  if (v->tag == vkFloat) return v->f;
  return 0.0f;
}

inline bool ValueIsTrue(const TValue* v) {
  switch (v->tag) {
    case vkInt:
      return v->i != 0;
    case vkFloat:
      return v->f != 0.0f;
    case vkObject:
    case vkHost:
      return true;
    default:
      return false;
  }
}

inline TInstance* ValueToObject(const TValue* v) {
  return v->tag == vkObject ? ObjectOf(*v) : nullptr;
}
inline THostObject* ValueToHost(const TValue* v) {
  return v->tag == vkHost ? HostOf(*v) : nullptr;
}

// The display text: "null", decimal integers, floats (float_text.h), a String's text,
// class name + "@" + identity for other objects, "[" + target + "]" for references,
// the host object's class name, "Error #" + code, "変数" + name for unset variables.
std::string ValueToText(const TValue* v);

// The literal text: a String between double quotes (not escaped), another object as
// "objectFromID(" + identity + ")", an unset value as "", anything else its display text.
std::string ValueToSource(const TValue* v);

// --- Writing ----------------------------------------------------------------------

inline int32_t StoreInt(TValue* v, int32_t i) {
  ValueRelease(v);
  *v = TValue::Int(i);
  return i;
}
inline void StoreFloat(TValue* v, float f) {
  ValueRelease(v);
  *v = TValue::Float(f);
}
inline void StoreNull(TValue* v) {
  ValueRelease(v);
  *v = TValue::Null();
}
inline void StoreError(TValue* v, int32_t code) {
  ValueRelease(v);
  *v = TValue::Error(code);
}
// A nil instance stores null.
void StoreObject(TValue* v, TInstance* inst);
// A nil host object stores null.
void StoreHost(TValue* v, THostObject* obj);
// A new String instance holding `text`, with one reference.
void StoreString(TValue* v, std::string_view text);
// The same, taking the text over without a copy.
void StoreStringMoved(TValue* v, std::string&& text);

// Releases `dst`, copies `src` into it and adds a reference; a nil `src` stores null.
// Assigning a slot onto itself is safe (the count drops and is restored).
inline void AssignValue(TValue* dst, const TValue* src) {
  TValue copy = src ? *src : TValue::Null();
  ValueRelease(dst);
  *dst = copy;
  ValueAddRef(dst);
}

// --- Strings and fields -----------------------------------------------------------

// A new String instance (RefCount 0) whose "_body" holds a new TfString(text).
// Raises ERuntimeError when the String class is missing or has no "_body" field.
TInstance* NewStringObject(std::string_view text);
// The same, taking the text over without a copy.
TInstance* NewStringObjectMoved(std::string&& text);

// The text of a String instance; nullptr when `inst` is not a String or has no body.
const std::string* StringText(const TInstance* inst);

// The slot of a field by symbol or name; nullptr when the class has no such field.
TValue* FieldSlot(TInstance* inst, int32_t symbol);
TValue* FieldSlot(TInstance* inst, int32_t symbol, int32_t& hint);
TValue* FieldSlotByName(TInstance* inst, std::string_view name);
// AssignValue into the named field when it exists; returns whether it did.
bool SetFieldByName(TInstance* inst, std::string_view name, const TValue* v);

// The identity number of an instance: unique among live instances, stable for the
// instance's life (its 32-bit address).
inline uint32_t ObjectIdentity(const TInstance* inst) {
  return LowAddress(inst);
}

}  // namespace belno
