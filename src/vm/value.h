// Script values: the 8-byte tagged value record, script objects and host objects.
//
// A TValue is a tag byte, three spare bytes that are copied along, and a 32-bit
// payload: an integer, the bits of a single-precision float, a symbol id, or the
// 32-bit address of an arena object (vm/low_memory.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vm/low_memory.h"

namespace belno {

enum TValueKind : uint8_t {
  vkNull = 0,
  vkInt = 1,
  vkFloat = 2,   // single precision
  vkObject = 3,  // TInstance, reference counted
  vkRef = 4,     // address of another value slot
  vkHost = 5,    // THostObject (class record, string body, list, process, ...), not counted
  vkError = 6,   // error code
  vkUnset = 7,   // symbol id of the uninitialised variable's name
};

struct TValue {
  uint8_t tag;
  uint8_t spare[3];
  union {
    int32_t i;
    float f;
    uint32_t u;
  };

  static TValue Make(uint8_t t, uint32_t payload) {
    TValue v;
    v.tag = t;
    v.spare[0] = v.spare[1] = v.spare[2] = 0;
    v.u = payload;
    return v;
  }
  static TValue Null() { return Make(vkNull, 0); }
  static TValue Int(int32_t x) { return Make(vkInt, static_cast<uint32_t>(x)); }
  static TValue Float(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return Make(vkFloat, bits);
  }
  static TValue Error(int32_t code) { return Make(vkError, static_cast<uint32_t>(code)); }
  static TValue Unset(int32_t symbol) { return Make(vkUnset, static_cast<uint32_t>(symbol)); }
  static TValue Ref(const TValue* slot) { return Make(vkRef, LowAddress(slot)); }

  TValue* RefTarget() const { return FromLowAddress<TValue>(u); }
};
static_assert(sizeof(TValue) == 8, "a value record is exactly 8 bytes");

class TRTTI;

// A host object that a vkHost value can name. Allocated in the low arena.
//
// A vkHost value can be forged (TObject makes one from any integer) or outlive its
// object, so every host object is entered in one registry of live host objects while it
// exists, and HostOf answers only for those: the one checked way from a script value to
// a host object.
//
// A freed object's block may be given to a new host object, so an address alone cannot
// tell a stale value from a fresh one. Each host object is born with a 24-bit generation
// number (never 0), and the values the host makes for it (HostValue) carry that number
// in their spare bytes; HostOf refuses a value whose number is not its object's. A value
// forged from an integer carries 0 and names whatever lives at that address, as before.
class THostObject : public LowObject {
 public:
  THostObject();
  virtual ~THostObject();
  THostObject(const THostObject&) = delete;
  THostObject& operator=(const THostObject&) = delete;
  // The display text of a vkHost value naming this object.
  virtual std::string HostClassName() const = 0;

  // The live host object at this arena address, or nullptr.
  static THostObject* Live(uint32_t address);
  // Number of live host objects.
  static size_t LiveCount();
  // This object's generation number: 1..2^24-1, given in turn to new host objects.
  uint32_t Generation() const { return generation_; }

 private:
  uint32_t generation_;
};

// The generation number a value carries in its spare bytes; 0 for none.
inline uint32_t ValueGeneration(const TValue& v) {
  return v.spare[0] | (uint32_t{v.spare[1]} << 8) | (uint32_t{v.spare[2]} << 16);
}

// The vkHost value that names `host` (never null) in its present life.
inline TValue HostValue(const THostObject* host) {
  TValue v = TValue::Make(vkHost, LowAddress(host));
  const uint32_t g = host->Generation();
  v.spare[0] = static_cast<uint8_t>(g);
  v.spare[1] = static_cast<uint8_t>(g >> 8);
  v.spare[2] = static_cast<uint8_t>(g >> 16);
  return v;
}

// A script object: a 12-byte header, then one value per field of its class.
struct TInstance {
  int32_t refCount;    // counted references; 0 unreferenced; -1 destroyed (free and clean)
  int32_t marks;       // garbage-collector mark counter
  uint32_t classAddr;  // TRTTI, as a 32-bit arena address

  TRTTI* Class() const { return FromLowAddress<TRTTI>(classAddr); }
  TValue* Fields() { return reinterpret_cast<TValue*>(reinterpret_cast<char*>(this) + 12); }
  const TValue* Fields() const {
    return reinterpret_cast<const TValue*>(reinterpret_cast<const char*>(this) + 12);
  }
};
static_assert(sizeof(TInstance) == 12, "an instance header is 12 bytes");

inline TInstance* ObjectOf(const TValue& v) {
  return FromLowAddress<TInstance>(v.u);
}
// The live host object `v` names, or nullptr (a forged, freed or null payload, or a value
// made for an earlier object at the same address).
inline THostObject* HostOf(const TValue& v) {
  THostObject* host = THostObject::Live(v.u);
  const uint32_t g = ValueGeneration(v);
  return host && (g == 0 || g == host->Generation()) ? host : nullptr;
}

}  // namespace belno
