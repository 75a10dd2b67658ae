/*
 * Implements the math natives bound to the root Object class. Each writes its result into
 * NativeSelf(receiver) and reads arguments with NativeArg. With too few arguments most return and
 * leave the result untouched; rnd and valueOf have their own no-argument form. Random numbers come
 * from the shared ScriptRandom generator, which _n_randomize seeds, and angles go through the
 * degree-based helpers of script_math.
 */
#include "natives/math_natives.h"

#include <cmath>
#include <cstdint>

#include "natives/number_text.h"
#include "natives/script_math.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "vm/float_text.h"
#include "vm/kernel_classes.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno::natives {
namespace {

// getTime(): the millisecond counter, wrapping at 32 bits.
extern "C" void GetTime(TValue* receiver, int32_t, int32_t) {
  // Only the low 32 bits are kept, so the value turns negative after 2^31 ms, about 24.8 days.
  const auto ms = static_cast<int64_t>(platform::NowMs());
  StoreInt(NativeSelf(receiver), static_cast<int32_t>(static_cast<uint32_t>(ms)));
}

extern "C" void Randomize(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The seed is the argument's integer value.
  ScriptRandom().Randomize(ValueToInt(NativeArg(receiver, 1)));
}

// rnd(): a float in [0, 1); rnd(n): an integer 0..n-1.
extern "C" void Rnd(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) {
    StoreFloat(NativeSelf(receiver), ScriptRandom().NextUnit());
    return;
  }
  // With an argument the result is an integer cell; without one it is a float cell.
  StoreInt(NativeSelf(receiver), ScriptRandom().NextBelow(ValueToInt(NativeArg(receiver, 1))));
}

extern "C" void Sin(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  // The angle is an integer number of degrees; ValueToInt converts a fractional argument before
  // the lookup.
  const double s = SineDegrees(ValueToInt(NativeArg(receiver, 1)));
  StoreFloat(NativeSelf(receiver), static_cast<float>(s));
}

extern "C" void Cos(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const double c = CosineDegrees(ValueToInt(NativeArg(receiver, 1)));
  StoreFloat(NativeSelf(receiver), static_cast<float>(c));
}

extern "C" void Angle(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  // Both arguments are read as floats; the result is computed in double and narrowed to float.
  const double a =
      DirectionDegrees(ValueToFloat(NativeArg(receiver, 1)), ValueToFloat(NativeArg(receiver, 2)));
  StoreFloat(NativeSelf(receiver), static_cast<float>(a));
}

extern "C" void Dist(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 2) return;
  const double d =
      Distance(ValueToFloat(NativeArg(receiver, 1)), ValueToFloat(NativeArg(receiver, 2)));
  StoreFloat(NativeSelf(receiver), static_cast<float>(d));
}

// An integer is its own truncation and floor; going through single precision would
// change integers beyond 2^24.
extern "C" void Trunc(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const TValue* x = NativeArg(receiver, 1);
  // For example 16777217 passes through unchanged here, where a round trip through float would
  // give 16777216.
  StoreInt(NativeSelf(receiver), x->tag == vkInt ? x->i : TruncateFloat(ValueToFloat(x)));
}

extern "C" void Floor(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const TValue* x = NativeArg(receiver, 1);
  StoreInt(NativeSelf(receiver), x->tag == vkInt ? x->i : FloorToInt(ValueToFloat(x)));
}

// sqrt(x): null for a negative x.
extern "C" void Sqrt(TValue* receiver, int32_t argCount, int32_t) {
  if (argCount < 1) return;
  const float x = ValueToFloat(NativeArg(receiver, 1));
  // A negative x gives null instead of NaN; otherwise the root is taken in double and rounded to
  // float.
  if (x < 0) {
    StoreNull(NativeSelf(receiver));
    return;
  }
  StoreFloat(NativeSelf(receiver), static_cast<float>(std::sqrt(static_cast<double>(x))));
}

// valueOf(v): the number written in v's text, or null (also without an argument).
extern "C" void ValueOf(TValue* receiver, int32_t argCount, int32_t) {
  TValue* self = NativeSelf(receiver);
  if (argCount < 1) {
    StoreNull(self);
    return;
  }
  const std::string text = ValueToText(NativeArg(receiver, 1));
  // "3" becomes integer 3 and "3.0" float 3. A well-formed number beyond range raises an error
  // quoting the text rather than returning null.
  const TNumberText n = ParseNumberText(text);
  switch (n.kind) {
    case TNumberText::TKind::Int:
      StoreInt(self, n.i);
      return;
    case TNumberText::TKind::Float:
      StoreFloat(self, n.f);
      return;
    case TNumberText::TKind::TooLarge:
      throw ERuntimeError(text + SJ(":数値が大きすぎます"));
    case TNumberText::TKind::None:
      StoreNull(self);
      return;
  }
}

// Registration order, as listed in the header.
constexpr TNativeBinding kMathNatives[] = {
    {"getTime", &GetTime}, {"_n_randomize", &Randomize},
    {"rnd", &Rnd},         {"sin", &Sin},
    {"cos", &Cos},         {"angle", &Angle},
    {"dist", &Dist},       {"trunc", &Trunc},
    {"floor", &Floor},     {"sqrt", &Sqrt},
    {"valueOf", &ValueOf},
};

}  // namespace

std::span<const TNativeBinding> MathNatives() {
  return kMathNatives;
}

void RegisterMathNatives() {
  // Bound to ObjectClass directly rather than looked up by path.
  BindNatives(ObjectClass, "classes.lang.Object", kMathNatives);
}

}  // namespace belno::natives
