#include "vm/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "base/console.h"
#include "platform/text.h"
#include "vm/arithmetic.h"
#include "vm/compiled_info.h"
#include "vm/dynamic_lookup.h"
#include "vm/kernel_classes.h"
#include "vm/functions.h"
#include "vm/opcodes.h"
#include "vm/process.h"
#include "vm/rtti.h"
#include "vm/runtime_error.h"
#include "vm/string_body.h"
#include "vm/symbols.h"
#include "vm/value_list.h"
#include "vm/value_ops.h"

namespace belno {

TInterpreterHooks& InterpreterHooks() {
  static TInterpreterHooks hooks;
  return hooks;
}

namespace {

// --- Helpers of the hot paths ---------------------------------------------------------
//
// The loop moves values as whole 64-bit words (tag byte, three spare bytes, payload),
// which keeps them in registers: tag = low byte, payload = high 32 bits. Results are
// stored as whole words too: a 32-bit store into a slot that the next instruction reads
// as 64 bits cannot be forwarded to that load and stalls it.

using Bits = uint64_t;
static_assert(sizeof(TValue) == sizeof(Bits));

inline Bits Get(const TValue* slot) {
  Bits b;
  std::memcpy(&b, slot, sizeof b);
  return b;
}
inline void Put(TValue* slot, Bits b) {
  std::memcpy(slot, &b, sizeof b);
}
inline uint8_t TagOf(Bits b) {
  return static_cast<uint8_t>(b);
}
inline uint32_t PayloadOf(Bits b) {
  return static_cast<uint32_t>(b >> 32);
}
inline Bits MakeBits(uint32_t tag, uint32_t payload) {
  return (tag & 0xFF) | (Bits{payload} << 32);
}
inline Bits RefBits(const TValue* slot) {
  return MakeBits(vkRef, LowAddress(slot));
}
constexpr Bits kNullBits = 0;
constexpr Bits kTrueFlag = vkFloat | (Bits{0x3F800000} << 32);  // the float 1.0
constexpr Bits kFalseFlag = vkFloat;                            // the float 0.0

inline TInstance* InstanceOf(Bits b) {
  return FromLowAddress<TInstance>(PayloadOf(b));
}

inline void AddRef(Bits b) {
  if (TagOf(b) == vkObject) ++InstanceOf(b)->refCount;
}

[[gnu::noinline]] void ReleaseLast(Bits b) {
  TValue v;
  Put(&v, b);
  ReleaseLastReference(&v);
}

// Releases a value the caller has already taken off its slot, so that a failing release
// (a count that would go negative) cannot be repeated by Kill.
inline void Release(Bits b) {
  if (TagOf(b) != vkObject) return;
  TInstance* obj = InstanceOf(b);
  if (obj->refCount > 1) {
    --obj->refCount;
    return;
  }
  ReleaseLast(b);
}

// The truth of a value: non-zero numbers, objects and host values are true.
// Comparisons leave float flags, so floats come first.
inline bool Truth(Bits b) {
  const uint8_t tag = TagOf(b);
  if (__builtin_expect(tag == vkFloat, 1))
    return (PayloadOf(b) & 0x7FFFFFFFu) != 0;  // -0.0 is false
  if (tag == vkInt) return PayloadOf(b) != 0;
  return tag == vkObject || tag == vkHost;
}

inline bool BothInts(Bits l, Bits r) {
  return __builtin_expect(TagOf(l) == vkInt && TagOf(r) == vkInt, 1);
}

inline bool BothNumbers(Bits l, Bits r) {
  const uint32_t a = TagOf(l), b = TagOf(r);
  return (a == vkInt || a == vkFloat) && (b == vkInt || b == vkFloat);
}

// A number as the double that the generic operations compute with.
inline double NumberOf(Bits b) {
  const uint32_t payload = PayloadOf(b);
  if (TagOf(b) == vkInt) return static_cast<double>(static_cast<int32_t>(payload));
  float f;
  std::memcpy(&f, &payload, sizeof f);
  return static_cast<double>(f);
}

// A result of mixed or float operands, stored as a single when that is finite; false
// leaves the case (overflow, infinities, not-a-number) to Arithmetic.
inline bool PutFloat(TValue* slot, double result) {
  const float f = static_cast<float>(result);
  if (!std::isfinite(f)) return false;
  uint32_t payload;
  std::memcpy(&payload, &f, sizeof payload);
  Put(slot, MakeBits(vkFloat, payload));
  return true;
}

inline uint32_t FieldCount(const TInstance* inst) {
  return static_cast<uint32_t>(inst->Class()->InstanceFieldCount());
}

// The target of a jump: offsets count in bytes from the jump instruction itself.
inline uint32_t* JumpTarget(uint32_t* ip) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(ip) + static_cast<int32_t>(ip[1]));
}

inline TFunction* MethodOf(const TRTTI* cls, uint32_t index) {
  return index < cls->Methods.size() ? cls->Methods[index] : nullptr;
}

// The stack area is aligned to its size: SP at its lowest slot means it is full.
inline bool StackFull(const TValue* sp) {
  return (reinterpret_cast<uintptr_t>(sp) & (kStackBytes - 1)) == 0;
}
// Whether `n` values can be pushed without the stack overflowing.
inline bool StackRoom(const TValue* sp, uintptr_t n) {
  return (reinterpret_cast<uintptr_t>(sp) & (kStackBytes - 1)) >= n * sizeof(TValue);
}
inline TValue* StackFloor(const TValue* sp) {
  return reinterpret_cast<TValue*>(reinterpret_cast<uintptr_t>(sp) & ~(kStackBytes - 1));
}

// --- Failures (out of line) -------------------------------------------------------

[[noreturn, gnu::cold]] void StackOverflow() {
  throw ERuntimeError(SJ("スタックがあふれました"));
}
[[noreturn, gnu::cold]] void BadOpcode(uint32_t op) {
  throw ERuntimeError(SJ("異常な命令が入っています:") + std::to_string(op));
}
[[noreturn, gnu::cold]] void NotAReference() {
  throw ERuntimeError(SJ("代入先が変数ではありません"));
}
[[noreturn, gnu::cold]] void NotAnArray() {
  throw ERuntimeError(SJ("inの後ろの値が配列でありません"));
}
[[noreturn, gnu::cold]] void DamagedFrame() {
  throw ERuntimeError(SJ("スタックが壊れています"));
}
[[noreturn, gnu::cold]] void NoCode(const TNormalFunction* fn) {
  throw ERuntimeError(SJ("メソッド") + fn->NameText() + SJ("のコードがありません"));
}

// --- The dispatch loop ------------------------------------------------------------

// Executes the chunk of p->Avail steps that Run granted. The registers live in locals
// while the chunk runs and go back to the process before anything out of line that may
// look at the process (natives, reports, nested runs) and when the chunk ends.
// Every handler keeps its own dispatch jump (no merged tails), which the branch
// predictor can learn per instruction.
[[gnu::optimize("no-crossjumping", "no-gcse")]] void Execute(TProcess* p) {
  uint32_t* ip = p->IP;
  TValue* sp = p->SP;
  TValue* fp = p->FP;
  TValue* self = p->This;
  int32_t avail = p->Avail;

  // The call being made, handed from the call instructions to `enter` and `native_call`.
  TNormalFunction* callee = nullptr;
  TFunction* nativeFn = nullptr;
  int32_t callArgs = 0;
  uint32_t callWords = 0;

#define BELNO_LABEL_ADDRESS(num, name, ...) &&L_##name,
  static const void* const kDispatch[kOpcodeCount] = {BELNO_OPCODES(BELNO_LABEL_ADDRESS)};
#undef BELNO_LABEL_ADDRESS

#define SAVE() (p->IP = ip, p->SP = sp, p->FP = fp, p->This = self, p->Avail = avail)
  // For reports and natives: IP inside the instruction, so that a trace finds the
  // statement the instruction belongs to.
#define SAVE_AT_INSTRUCTION() (SAVE(), p->IP = ip + 1)
  // One step: count it, then dispatch on the opcode word.
#define NEXT()                                                     \
  do {                                                             \
    if (__builtin_expect(--avail < 0, 0)) goto chunk_end;          \
    const uint32_t op_ = *ip;                                      \
    if (__builtin_expect(op_ >= kOpcodeCount, 0)) goto bad_opcode; \
    goto* kDispatch[op_];                                          \
  } while (0)
  // The slot of field `index` of `obj`: directly when obj is an instance with that many
  // fields, else through the slow lookup (nullptr when there is no such field).
#define FIELD_SLOT(obj, index, slot)                                  \
  do {                                                                \
    if (TagOf(obj) == vkObject && (index) < FieldCount(InstanceOf(obj))) { \
      slot = &InstanceOf(obj)->Fields()[index];                       \
    } else {                                                          \
      SAVE_AT_INSTRUCTION();                                          \
      TValue receiver_;                                               \
      Put(&receiver_, obj);                                           \
      slot = StaticFieldSlow(p, receiver_, index);                    \
    }                                                                 \
  } while (0)
#define PUSH(bits)                                         \
  do {                                                     \
    if (__builtin_expect(StackFull(sp), 0)) goto overflow; \
    Put(--sp, (bits));                                     \
  } while (0)

  // Labels read better with their blocks than as clang-format lays them out.
  // clang-format off
  try {
    NEXT();

  L_Op_Pop: {
    Bits v = Get(sp++);
    Release(v);
    ip += 1;
    NEXT();
  }
  L_Op_Push: {
    PUSH(MakeBits(ip[1], ip[2]));
    ip += 3;
    NEXT();
  }
  L_Op_PushString: {
    if (StackFull(sp)) goto overflow;
    const uint32_t length = ip[1];
    const char* text = reinterpret_cast<const char*>(ip + 2);
    SAVE_AT_INSTRUCTION();
    // Making a string may reuse a block and run its destructor in a process of its own.
    TInstance* str = NewStringObject(std::string_view(text, strnlen(text, length)));
    if (p->Released) goto killed;
    ++str->refCount;
    Put(--sp, MakeBits(vkObject, LowAddress(str)));
    ip += 2 + length / 4;
    NEXT();
  }
  L_Op_PushThis: {
    Bits v = Get(self);
    AddRef(v);
    PUSH(v);
    ip += 1;
    NEXT();
  }
  L_Op_SMemberValPtr: {
    Bits obj = Get(sp);
    TValue* slot;
    FIELD_SLOT(obj, ip[1], slot);
    if (!slot) StoreError(slot = ErrorSlot(), 0);
    // The reference does not keep the object alive.
    Put(sp, RefBits(slot));
    Release(obj);
    ip += 2;
    NEXT();
  }
  L_Op_DMemberValPtr:
  L_Op_DMemberValPtr_Deref: {
    Bits obj = Get(sp);
    TValue* slot = nullptr;
    if (TagOf(obj) == vkObject) {
      TInstance* inst = InstanceOf(obj);
      const TRTTI* cls = inst->Class();
      int32_t hint = static_cast<int32_t>(ip[2]);
      int32_t index = cls->FieldIndex(static_cast<int32_t>(ip[1]), hint);
      if (index >= 0 && index < cls->InstanceFieldCount()) {
        if (hint != static_cast<int32_t>(ip[2])) ip[2] = static_cast<uint32_t>(hint);
        slot = &inst->Fields()[index];
      }
    }
    if (!slot) {
      SAVE_AT_INSTRUCTION();
      TValue v;
      Put(&v, obj);
      slot = LookUpFieldSlow(p, v, static_cast<int32_t>(ip[1]), &ip[2]);
    }
    if (*ip == Op_DMemberValPtr) {
      if (!slot) StoreError(slot = ErrorSlot(), 0);
      // A reference to a String's body slot lets a script change the String's text
      // behind the caches that rely on it.
      if (ip[1] == SymBody && TagOf(obj) == vkObject &&
          InstanceOf(obj)->Class() == StringClass)
        NoteStringBodyExposed();
      Put(sp, RefBits(slot));
      Release(obj);
      ip += 3;
    } else {
      Bits v = slot ? Get(slot) : MakeBits(vkError, 0);
      AddRef(v);
      Put(sp, v);
      Release(obj);
      ip += 4;
    }
    NEXT();
  }
  L_Op_LocalValPtr: {
    // A counter stepped by a whole number ("i++", "i += 2", "i = i + 1") is done in one
    // go when the local holds an integer; the steps are counted as if each instruction
    // ran, and nothing it would do differs (no object is released, no stack slot is
    // left behind). Otherwise, or without the steps or the stack room, one at a time.
    // (Words are read in order: each instruction known is followed by another, as code
    // ends in Op_Halt, so no read goes past the code.)
    TValue* local = fp - static_cast<int32_t>(ip[1]);
    const Bits n = Get(local);
    if (TagOf(n) == vkInt && StackRoom(sp, 3)) {
      if (ip[2] == Op_Push && ip[3] == vkInt && (ip[5] == Op_AddSubst || ip[5] == Op_SubSubst) &&
          ip[6] == Op_Pop && avail >= 3) {
        Put(local, MakeBits(vkInt, ip[5] == Op_AddSubst ? PayloadOf(n) + ip[4]
                                                        : PayloadOf(n) - ip[4]));
        avail -= 3;
        ip += 7;
        NEXT();
      }
      if (ip[2] == Op_LocalValPtr_Deref && ip[3] == ip[1] && ip[5] == Op_Push &&
          ip[6] == vkInt && (ip[8] == Op_Add || ip[8] == Op_Sub) && ip[9] == Op_Subst &&
          ip[10] == Op_Pop && avail >= 5) {
        Put(local, MakeBits(vkInt, ip[8] == Op_Add ? PayloadOf(n) + ip[7] : PayloadOf(n) - ip[7]));
        avail -= 5;
        ip += 11;
        NEXT();
      }
    }
    PUSH(RefBits(local));
    ip += 2;
    NEXT();
  }
  L_Op_LocalValPtr_Deref: {
    // A loop's test of a local against a parameter, a local or a whole number, followed
    // by its conditional jump, in one go when both are integers (the steps counted as
    // above; comparing integers releases nothing).
    // (Words are read in order: each instruction known is followed by another, as code
    // ends in Op_Halt, so no read goes past the code.)
    if ((ip[3] == Op_LocalValPtr_Deref || ip[3] == Op_ArgValPtr_Deref || ip[3] == Op_Push) &&
        ip[6] >= Op_GT && ip[6] <= Op_NEQ && ip[7] == Op_JumpZero && avail >= 3 &&
        StackRoom(sp, 2)) {
      const Bits l = Get(fp - static_cast<int32_t>(ip[1]));
      Bits r = MakeBits(vkError, 0);
      if (ip[3] == Op_LocalValPtr_Deref) {
        r = Get(fp - static_cast<int32_t>(ip[4]));
      } else if (ip[3] == Op_ArgValPtr_Deref) {
        if (ip[4] < static_cast<uint32_t>(FrameRecordOf(fp)->argCount)) r = Get(self - 1 - ip[4]);
      } else if (ip[3] == Op_Push) {
        r = MakeBits(ip[4], ip[5]);
      }
      if (BothInts(l, r)) {
        const int32_t a = static_cast<int32_t>(PayloadOf(l));
        const int32_t b = static_cast<int32_t>(PayloadOf(r));
        // For GT, GTE, LT, LTE, EQ, NEQ: bit d + 1 says whether the test holds when the
        // left side is less (d = -1), equal (0) or greater (1).
        static constexpr uint8_t kHolds[] = {0b100, 0b110, 0b001, 0b011, 0b010, 0b101};
        static_assert(Op_GTE == Op_GT + 1 && Op_LT == Op_GT + 2 && Op_LTE == Op_GT + 3 &&
                      Op_EQ == Op_GT + 4 && Op_NEQ == Op_GT + 5);
        const int d = (a > b) - (a < b);
        const bool holds = (kHolds[ip[6] - Op_GT] >> (d + 1)) & 1;
        avail -= 3;
        ip = holds ? ip + 9 : JumpTarget(ip + 7);
        NEXT();
      }
    }
    Bits v = Get(fp - static_cast<int32_t>(ip[1]));
    AddRef(v);
    PUSH(v);
    ip += 3;
    NEXT();
  }
  L_Op_ArgValPtr: {
    TValue* slot;
    if (ip[1] < static_cast<uint32_t>(FrameRecordOf(fp)->argCount)) {
      slot = self - 1 - ip[1];
    } else {
      // Code naming a parameter its function does not have: a scratch slot.
      StoreNull(slot = ErrorSlot());
    }
    PUSH(RefBits(slot));
    ip += 2;
    NEXT();
  }
  L_Op_ArgValPtr_Deref: {
    Bits v = kNullBits;
    if (ip[1] < static_cast<uint32_t>(FrameRecordOf(fp)->argCount)) {
      v = Get(self - 1 - ip[1]);
      AddRef(v);
    }
    PUSH(v);
    ip += 3;
    NEXT();
  }
  L_Op_Push_Deref: {
    Bits v = MakeBits(ip[1], ip[2]);
    if (TagOf(v) == vkRef) {
      v = Get(FromLowAddress<TValue>(ip[2]));
      AddRef(v);
    }
    PUSH(v);
    ip += 4;
    NEXT();
  }
  L_Op_PushThis_SMemberValPtr:
  L_Op_PushThis_SMemberValPtr_Deref: {
    Bits obj = Get(self);
    TValue* slot;
    FIELD_SLOT(obj, ip[2], slot);
    if (*ip == Op_PushThis_SMemberValPtr) {
      if (!slot) StoreError(slot = ErrorSlot(), 0);
      PUSH(RefBits(slot));
      ip += 3;
    } else {
      Bits v = slot ? Get(slot) : MakeBits(vkError, 0);
      AddRef(v);
      PUSH(v);
      ip += 4;
    }
    NEXT();
  }
  L_Op_DCall: {
    callArgs = static_cast<int32_t>(ip[1]);
    callWords = 4;
    TValue* receiver = sp + callArgs;
    Bits r = Get(receiver);
    if (TagOf(r) == vkObject) {
      const TRTTI* cls = InstanceOf(r)->Class();
      int32_t hint = static_cast<int32_t>(ip[3]);
      TFunction* fn = cls->FindMethodFromEnd(static_cast<int32_t>(ip[2]), hint);
      if (fn && !fn->IsNative) {
        if (hint != static_cast<int32_t>(ip[3])) ip[3] = static_cast<uint32_t>(hint);
        callee = static_cast<TNormalFunction*>(fn);
        goto enter;
      }
    }
    SAVE_AT_INSTRUCTION();
    callee = ResolveCallSlow(p, *receiver, static_cast<int32_t>(ip[2]), &ip[3]);
    if (!callee) goto skip_call;
    goto enter;
  }
  L_Op_SCall: {
    callArgs = static_cast<int32_t>(ip[1]);
    callWords = 3;
    TValue* receiver = sp + callArgs;
    Bits r = Get(receiver);
    if (TagOf(r) == vkObject) {
      if (TFunction* fn = MethodOf(InstanceOf(r)->Class(), ip[2])) {
        if (fn->IsNative) {
          nativeFn = fn;
          goto native_call;
        }
        callee = static_cast<TNormalFunction*>(fn);
        goto enter;
      }
    }
    // `this` is no object (an "_errorHook" called for one) or its class has no such
    // method: look the method up by name like a dynamic call.
    SAVE_AT_INSTRUCTION();
    {
      uint32_t cache = 0;
      callee = ResolveCallSlow(p, *receiver, MethodSymbolAt(p, ip[2]), &cache);
    }
    if (!callee) goto skip_call;
    goto enter;
  }
  L_Op_SuperCall: {
    callArgs = static_cast<int32_t>(ip[1]);
    callWords = 3;
    TFunction* fn = FromLowAddress<TFunction>(ip[2]);
    // super(...) where the superclass has no constructor: nothing runs, the value is `this`.
    if (!fn) goto skip_call;
    if (fn->IsNative) {
      nativeFn = fn;
      goto native_call;
    }
    callee = static_cast<TNormalFunction*>(fn);
    goto enter;
  }
  L_Op_NativeCall: {
    callArgs = static_cast<int32_t>(ip[1]);
    callWords = 3;
    nativeFn = FromLowAddress<TFunction>(ip[2]);
    if (!nativeFn->IsNative) {
      callee = static_cast<TNormalFunction*>(nativeFn);
      goto enter;
    }
    goto native_call;
  }
  L_Op_Constructor: {
    callArgs = static_cast<int32_t>(ip[1]);
    callWords = 3;
    TRTTI* cls = FromLowAddress<TRTTI>(ip[2]);
    TValue* receiver = sp + callArgs;
    SAVE_AT_INSTRUCTION();
    // Allocation may destroy a reused block, running its destructor in its own process.
    TInstance* obj = cls->NewInstance();
    if (p->Released) goto killed;
    // The placeholder the caller pushed is overwritten, not released.
    ++obj->refCount;
    Put(receiver, MakeBits(vkObject, LowAddress(obj)));
    callee = cls->ConstructorMethod();
    if (!callee) goto skip_call;
    goto enter;
  }
  L_Op_Add: {
    Bits l = Get(sp + 1);
    Bits r = Get(sp);
    if (BothInts(l, r)) {
      Put(sp + 1, MakeBits(vkInt, PayloadOf(l) + PayloadOf(r)));
      ++sp;
      ip += 1;
      NEXT();
    }
    if (BothNumbers(l, r) && PutFloat(sp + 1, NumberOf(l) + NumberOf(r))) {
      ++sp;
      ip += 1;
      NEXT();
    }
    goto arithmetic;
  }
  L_Op_Sub: {
    Bits l = Get(sp + 1);
    Bits r = Get(sp);
    if (BothInts(l, r)) {
      Put(sp + 1, MakeBits(vkInt, PayloadOf(l) - PayloadOf(r)));
      ++sp;
      ip += 1;
      NEXT();
    }
    if (BothNumbers(l, r) && PutFloat(sp + 1, NumberOf(l) - NumberOf(r))) {
      ++sp;
      ip += 1;
      NEXT();
    }
    goto arithmetic;
  }
  L_Op_Mul: {
    Bits l = Get(sp + 1);
    Bits r = Get(sp);
    if (BothInts(l, r)) {
      Put(sp + 1, MakeBits(vkInt, PayloadOf(l) * PayloadOf(r)));
      ++sp;
      ip += 1;
      NEXT();
    }
    if (BothNumbers(l, r) && PutFloat(sp + 1, NumberOf(l) * NumberOf(r))) {
      ++sp;
      ip += 1;
      NEXT();
    }
    goto arithmetic;
  }
  L_Op_Div: {
    Bits l = Get(sp + 1);
    Bits r = Get(sp);
    if (BothInts(l, r)) {
      const int32_t a = static_cast<int32_t>(PayloadOf(l));
      const int32_t b = static_cast<int32_t>(PayloadOf(r));
      // Division by zero and INT32_MIN / -1 are reported by Arithmetic.
      if (b != 0 && b != -1) {
        if (a % b == 0) {
          Put(sp + 1, MakeBits(vkInt, static_cast<uint32_t>(a / b)));
        } else {
          PutFloat(sp + 1, static_cast<double>(a) / b);  // finite: |a / b| < 2^31
        }
        ++sp;
        ip += 1;
        NEXT();
      }
    } else if (BothNumbers(l, r) && NumberOf(r) != 0.0 &&
               PutFloat(sp + 1, NumberOf(l) / NumberOf(r))) {
      ++sp;
      ip += 1;
      NEXT();
    }
    goto arithmetic;
  }
  L_Op_Mod: {
    Bits l = Get(sp + 1);
    Bits r = Get(sp);
    if (BothInts(l, r) && PayloadOf(r) != 0) {
      Put(sp + 1, MakeBits(vkInt, static_cast<uint32_t>(
                              int64_t{static_cast<int32_t>(PayloadOf(l))} %
                              static_cast<int32_t>(PayloadOf(r)))));
      ++sp;
      ip += 1;
      NEXT();
    }
    goto arithmetic;
  }
  arithmetic: {
    TValue r = *sp++;
    SAVE_AT_INSTRUCTION();
    Arithmetic(*ip, sp, r);
    if (p->Released) goto killed;
    ip += 1;
    NEXT();
  }

#define COMPARISON(holds)                             \
  {                                                   \
    Bits r = Get(sp);                                 \
    Bits l = Get(sp + 1);                             \
    int d;                                            \
    if (BothInts(l, r)) {                             \
      int32_t a = static_cast<int32_t>(PayloadOf(l)); \
      int32_t b = static_cast<int32_t>(PayloadOf(r)); \
      d = (a > b) - (a < b);                          \
    } else if (BothNumbers(l, r)) {                   \
      const double a = NumberOf(l);                   \
      const double b = NumberOf(r);                   \
      d = a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 1));  \
    } else {                                          \
      d = CompareValues(sp + 1, sp);                  \
    }                                                 \
    ++sp;                                             \
    Put(sp, (holds) ? kTrueFlag : kFalseFlag);        \
    Release(l);                                       \
    Release(r);                                       \
    ip += 1;                                          \
    NEXT();                                           \
  }
  L_Op_GT:
    COMPARISON(d > 0)
  L_Op_GTE:
    COMPARISON(d >= 0)
  L_Op_LT:
    COMPARISON(d < 0)
  L_Op_LTE:
    COMPARISON(d <= 0)
  L_Op_EQ:
    COMPARISON(d == 0)
  L_Op_NEQ:
    COMPARISON(d != 0)
#undef COMPARISON

  L_Op_And:
  L_Op_Or: {
    ip += 1;
    NEXT();
  }
  L_Op_Is: {
    Bits v = Get(sp);
    const TRTTI* cls = FromLowAddress<TRTTI>(ip[1]);
    bool is = TagOf(v) == vkObject && InstanceOf(v)->Class()->InheritsFrom(cls);
    Put(sp, MakeBits(vkInt, is ? 1 : 0));
    Release(v);
    ip += 2;
    NEXT();
  }
  L_Op_Not: {
    Bits v = Get(sp);
    Put(sp, MakeBits(vkInt, Truth(v) ? 0 : 1));
    Release(v);
    ip += 1;
    NEXT();
  }
  L_Op_Neg: {
    const Bits v = Get(sp);
    if (TagOf(v) == vkInt) Put(sp, MakeBits(vkInt, 0u - PayloadOf(v)));
    if (TagOf(v) == vkFloat) Put(sp, MakeBits(vkFloat, PayloadOf(v) ^ 0x80000000u));
    ip += 1;
    NEXT();
  }
  L_Op_Subst: {
    Bits v = Get(sp);
    Bits ref = Get(sp + 1);
    if (TagOf(ref) != vkRef) goto not_reference;
    TValue* target = FromLowAddress<TValue>(PayloadOf(ref));
    Bits old = Get(target);
    if (TagOf(old) == vkObject) ValueRelease(target);  // a failure leaves everything as it was
    Put(target, v);
    AddRef(v);
    // The stack's reference to v moves into the ref's slot: the value stays on top.
    Put(++sp, v);
    ip += 1;
    NEXT();
  }
  L_Op_AddSubst:
  L_Op_SubSubst: {
    Bits ref = Get(sp + 1);
    if (TagOf(ref) != vkRef) goto not_reference;
    TValue* target = FromLowAddress<TValue>(PayloadOf(ref));
    Bits t = Get(target);
    Bits r = Get(sp++);
    if (BothInts(t, r)) {
      Put(target, MakeBits(vkInt, *ip == Op_AddSubst ? PayloadOf(t) + PayloadOf(r)
                                                     : PayloadOf(t) - PayloadOf(r)));
    } else if (BothNumbers(t, r) &&
               PutFloat(target, *ip == Op_AddSubst ? NumberOf(t) + NumberOf(r)
                                                   : NumberOf(t) - NumberOf(r))) {
    } else {
      SAVE_AT_INSTRUCTION();
      TValue rv;
      Put(&rv, r);
      CompoundAssign(*ip, target, rv);
    }
    // The expression's value is the variable's new value (a counted copy), so that
    // "y = x++" stores a number, never a reference that could outlive its slot.
    Bits v = Get(target);
    AddRef(v);
    Put(sp, v);
    ip += 1;
    NEXT();
  }
  L_Op_Deref: {
    Bits r = Get(sp);
    if (TagOf(r) == vkRef) {
      Bits v = Get(FromLowAddress<TValue>(PayloadOf(r)));
      AddRef(v);
      Put(sp, v);
    }
    ip += 1;
    NEXT();
  }
  L_Op_Jump: {
    ip = JumpTarget(ip);
    NEXT();
  }
  L_Op_JumpZero: {
    Bits v = Get(sp++);
    ip = Truth(v) ? ip + 2 : JumpTarget(ip);
    Release(v);
    NEXT();
  }
  L_Op_Jump_And: {
    Bits v = Get(sp);
    if (!Truth(v)) {
      ip = JumpTarget(ip);
      NEXT();
    }
    ++sp;
    ip += 2;
    Release(v);
    NEXT();
  }
  L_Op_Jump_Or: {
    Bits v = Get(sp);
    if (Truth(v)) {
      ip = JumpTarget(ip);
      NEXT();
    }
    ++sp;
    ip += 2;
    Release(v);
    NEXT();
  }
  L_Op_Ret: {
    if (sp > fp) goto damaged_frame;
    const TFrameRecord* record = FrameRecordOf(fp);
    TValue* receiver = FromLowAddress<TValue>(record->receiver);
    const int32_t n = record->argCount;
    const Bits v = Get(sp);
    // Every slot is cleared before its value is released, so an error half-way leaves
    // nothing that Kill could release a second time.
    for (TValue* s = sp + 1; s <= fp; ++s) {
      Bits x = Get(s);
      Put(s, kNullBits);
      Release(x);
    }
    for (TValue* s = receiver - n; s <= receiver; ++s) {
      Bits x = Get(s);
      Put(s, kNullBits);
      Release(x);
    }
    Put(receiver, v);
    sp = receiver;
    ip = FromLowAddress<uint32_t>(record->returnIP);
    fp = FromLowAddress<TValue>(record->callerFP);
    if (!fp) {
      // The outermost function returned: its result stays in the base receiver slot.
      p->ResultSlot = receiver;
      p->Halted = true;
      p->Granted -= avail;
      avail = 0;
      NEXT();
    }
    self = FromLowAddress<TValue>(FrameRecordOf(fp)->receiver);
    NEXT();
  }
  L_Op_InitForIn: {
    TValueList* list = ArrayElements(sp);
    if (!list) goto not_array;
    if (sp - 2 < StackFloor(sp)) goto overflow;
    Put(--sp, MakeBits(vkHost, LowAddress(list)));
    Put(--sp, MakeBits(vkInt, 0));
    ip += 1;
    NEXT();
  }
  L_Op_DoForIn: {
    // Stack: counter, element list, collection, reference to the loop variable. The list
    // is read afresh from the collection each time, so changes made by the body are seen.
    const int32_t i = ValueToInt(sp);
    TValueList* list = ArrayElements(sp + 2);
    if (!list || i < 0 || i >= list->Count()) {
      ip = JumpTarget(ip);
      NEXT();
    }
    if (sp[3].tag != vkRef) goto not_reference;
    Put(sp + 1, MakeBits(vkHost, LowAddress(list)));
    SAVE_AT_INSTRUCTION();
    AssignValue(sp[3].RefTarget(), list->Cell(i));
    Put(sp, MakeBits(vkInt, static_cast<uint32_t>(i + 1)));
    ip += 2;
    NEXT();
  }
  L_Op_ClearForIn: {
    Bits collection = Get(sp + 2);
    Bits ref = Get(sp + 3);
    sp += 4;
    Release(collection);
    Release(ref);
    ip += 1;
    NEXT();
  }
  L_Op_Point: {
    p->Position[0] = ip[1];
    p->Position[1] = ip[2];
    p->Position[2] = ip[3];
    ip += 4;
    NEXT();
  }
  L_Op_Halt: {
    p->Halted = true;
    p->Granted -= avail;
    avail = 0;
    NEXT();
  }

    // --- Calls ----------------------------------------------------------------------

  enter: {
    // The frame record goes into the four slots below the last argument, local 0 into
    // the slot below them.
    const TCompiledInfo* code = callee->Code;
    if (!code || code->Code.empty()) {
      SAVE_AT_INSTRUCTION();
      NoCode(callee);
    }
    const int32_t locals = static_cast<int32_t>(callee->LocalNames.size());
    TValue* receiver = sp + callArgs;
    // Each parameter the call site left out gets a null slot of its own, so writing one
    // touches neither another parameter nor anything of the caller.
    const int32_t params = static_cast<int32_t>(callee->ArgNames.size());
    if (callArgs < params) {
      if (sp - (params - callArgs) - 5 < StackFloor(sp)) goto overflow;
      while (callArgs < params) {
        Put(--sp, kNullBits);
        ++callArgs;
      }
    }
    TValue* newFP = sp - 5;
    if (newFP - (locals > 1 ? locals - 1 : 0) < StackFloor(sp)) goto overflow;
    TFrameRecord* record = FrameRecordOf(newFP);
    record->function = LowAddress(callee);
    record->returnIP = LowAddress(ip + callWords);
    record->argCount = callArgs;
    record->receiver = LowAddress(receiver);
    record->callerFP = LowAddress(fp);
    record->callerPosition[0] = p->Position[0];
    record->callerPosition[1] = p->Position[1];
    record->callerPosition[2] = p->Position[2];
    for (int32_t k = 0; k < locals; ++k) Put(newFP - k, kNullBits);
    sp = newFP - locals + 1;
    fp = newFP;
    self = receiver;
    ip = const_cast<uint32_t*>(code->Code.data());
    NEXT();
  }
  native_call: {
    // The arguments stay on the stack during the call, where the collector and Kill see
    // them; they are released afterwards and the receiver slot holds the result.
    TValue* receiver = sp + callArgs;
    SAVE_AT_INSTRUCTION();
    static_cast<TNativeFunction*>(nativeFn)->Proc(receiver, callArgs, 0);
    if (p->Released) goto killed;
    avail = p->Avail;  // a native may have suspended or halted the process
    while (sp < receiver) {
      Bits v = Get(sp++);
      Release(v);
    }
    ip += callWords;
    NEXT();
  }
  skip_call: {
    TValue* receiver = sp + callArgs;
    while (sp < receiver) {
      Bits v = Get(sp++);
      Release(v);
    }
    ip += callWords;
    NEXT();
  }

    // --- Leaving the chunk ----------------------------------------------------------

  chunk_end:
    avail = 0;
    SAVE();
    return;
  killed:
    // The process was killed by what the instruction ran: its stack is released and
    // must not be touched again.
    p->Avail = 0;
    return;
  overflow:
    SAVE_AT_INSTRUCTION();
    StackOverflow();
  bad_opcode:
    SAVE_AT_INSTRUCTION();
    BadOpcode(*ip);
  not_reference:
    SAVE_AT_INSTRUCTION();
    NotAReference();
  not_array:
    SAVE_AT_INSTRUCTION();
    NotAnArray();
  damaged_frame:
    SAVE_AT_INSTRUCTION();
    DamagedFrame();
    // clang-format on
  } catch (...) {
    if (!p->Released) {
      p->IP = ip ? ip + 1 : ip;
      p->SP = sp;
      p->FP = fp;
      p->This = self;
    }
    p->Avail = 0;
    throw;
  }
#undef SAVE
#undef SAVE_AT_INSTRUCTION
#undef NEXT
#undef PUSH
#undef FIELD_SLOT
}

void EnterDebugBreak() {
  if (InterpreterHooks().debugBreak) {
    InterpreterHooks().debugBreak();
  } else {
    // Without a debugger nothing could ever give a new budget.
    StepBudget = kUnlimitedSteps;
  }
}

// Restores what Run changed when it returns, also when a report of an abort raises.
class RunScope {
 public:
  explicit RunScope(TProcess* p, int& depth)
      : depth_(depth), outer_(CurrentProcess), budget_(StepBudget) {
    ++depth_;
    CurrentProcess = p;
  }
  ~RunScope() {
    --depth_;
    CurrentProcess = outer_;
    // Nested runs do not spend the debugger's budget of the run they are nested in.
    if (outer_) StepBudget = budget_;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  int& depth_;
  TProcess* outer_;
  int32_t budget_;
};

}  // namespace

// Runs nest when C++ runs script code for a script: exec, destructors, snippet
// evaluation, constructors made by natives. Every such path comes through Run, so this
// one bound keeps a script from running the C++ stack over; the run that would go past
// it ends its process with the stack error instead.
constexpr int kMaxRunNesting = 48;
static int RunNesting = 0;
static uint64_t TopLevelRuns = 0;
static bool RunningOnce = false;
static uint64_t StepsGranted = 0;

uint64_t TopLevelRunCount() {
  return TopLevelRuns;
}
uint64_t GrantedSteps() {
  return StepsGranted;
}

void AbortAtLimit(TProcess* p, const std::string& text) {
  static uint64_t reportedRun = 0;
  static std::string reportedText;
  if (reportedRun == TopLevelRuns && reportedText == text) {
    p->AbortQuietly();
    return;
  }
  reportedRun = TopLevelRuns;
  reportedText = text;
  p->Abort(text);
}

void Run(TProcess* p, int32_t steps) {
  if (steps <= 0) steps = kUnlimitedSteps;
  if (!p || !p->FP || p->Halted || p->Running()) return;
  if (RunNesting >= kMaxRunNesting) {
    AbortAtLimit(p, SJ("スタックがあふれました") + SJ("(実行の入れ子が深すぎます)"));
    return;
  }
  // Short-lived runs the host makes on its own (destructors, "gc_mark" methods) are not
  // steps of anything: they do not begin a new allowance for destructors.
  if (RunNesting == 0 && !RunningOnce) ++TopLevelRuns;
  struct NestingScope {
    NestingScope() { ++RunNesting; }
    ~NestingScope() { --RunNesting; }
  } nesting;
  if (!CurrentProcess) ReclaimFreedProcesses(p);
  RunScope scope(p, p->runDepth_);
  p->Yielded = false;
  try {
    while (steps > 0 && !p->Yielded && !p->Halted) {
      p->Avail = std::min(steps, std::max(StepBudget, 0));
      p->Granted = p->Avail;
      if (p->Avail > 0) Execute(p);
      StepsGranted += static_cast<uint64_t>(p->Granted);
      if (StepBudget < kUnlimitedSteps) StepBudget -= p->Granted;
      steps -= p->Granted;
      if (StepBudget <= 0) {
        EnterDebugBreak();
        if (StepBudget <= 0) break;  // the break ended without a new budget
        if (StepBudget < kUnlimitedSteps) steps = StepBudget;
      }
    }
    if (steps <= 0 && !p->Yielded && !p->Halted) {
      Preempted = true;
      // A run the debugger cut short for stepping is not the process's doing.
      if (StepBudget >= kUnlimitedSteps) ++p->CutRuns;
    } else if (p->Yielded || p->Halted) {
      p->CutRuns = 0;
    }
  } catch (const std::exception& e) {
    p->Abort(e.what());
  } catch (...) {
    p->Abort(SJ("不明なエラーが発生しました"));
  }
}

std::string EndlessLoopText(const TProcess* p) {
  std::string text = ValueToText(p->StackTop()) + " has run " + std::to_string(p->CutRuns) +
                     " steps without pausing (an endless loop?)";
  std::string method;
  if (const TNormalFunction* fn = p->CurrentFunction()) {
    method = (fn->OwnerClass ? fn->OwnerClass->Name + "." : std::string()) + fn->NameText();
  } else if (p->This && p->This->tag == vkObject && ObjectOf(*p->This)) {
    method = ObjectOf(*p->This)->Class()->Name + " main code";
  }
  if (!method.empty()) text += " in " + method;
  try {
    const TTraceList trace = p->Trace();
    if (!trace.Entries().empty()) {
      const TTraceList::Entry& at = trace.Entries().front();
      if (!at.file.empty()) text += " at " + SourcePlaceText(at.file, at.position);
    }
  } catch (const std::exception&) {
    // The line is still worth reporting without the place.
  }
  return text;
}

void RunStep(TProcess* p, int32_t steps) {
  Run(p, steps);
  if (p && !p->Halted && p->CutRuns == kLoopReportRuns) ReportNotice(EndlessLoopText(p));
}

bool RunNestingExhausted() {
  return RunNesting >= kMaxRunNesting;
}

void RunOnce(TProcess* p) {
  const int32_t budget = StepBudget;
  const bool once = RunningOnce;
  RunningOnce = true;
  Run(p, kUnlimitedSteps);
  RunningOnce = once;
  StepBudget = budget;
}

}  // namespace belno
