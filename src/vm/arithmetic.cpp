#include "vm/arithmetic.h"

#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text.h"
#include "vm/opcodes.h"
#include "vm/runtime_error.h"
#include "vm/value_ops.h"

namespace belno {
namespace {

[[noreturn]] void IntegerDivisionByZero() {
  throw ERuntimeError(SJ("0で除算しました"));
}
[[noreturn]] void IntegerOverflow() {
  throw ERuntimeError(SJ("整数演算でオーバーフローしました"));
}
[[noreturn]] void FloatDivisionByZero() {
  throw ERuntimeError(SJ("浮動小数点数を0で除算しました"));
}
[[noreturn]] void FloatOverflow() {
  throw ERuntimeError(SJ("浮動小数点演算でオーバーフローしました"));
}
[[noreturn]] void FloatInvalid() {
  throw ERuntimeError(SJ("浮動小数点数を整数に変換できません"));
}

bool IsNumber(const TValue& v) {
  return v.tag == vkInt || v.tag == vkFloat;
}

double AsDouble(const TValue& v) {
  return v.tag == vkInt ? static_cast<double>(v.i) : static_cast<double>(v.f);
}

int32_t Wrap(int64_t x) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
}

// A result computed in double precision, stored as a single. Finite operands that give
// a result beyond the single range are an overflow; operands that are already infinite
// or not a number carry through as they are.
TValue FloatResult(double result, const TValue& a, const TValue& b) {
  float f = static_cast<float>(result);
  if (!std::isfinite(f) && std::isfinite(AsDouble(a)) && std::isfinite(AsDouble(b)))
    FloatOverflow();
  return TValue::Float(f);
}

// Truncation toward zero to 64 bits, for the remainder of floats.
int64_t Truncate64(const TValue& v) {
  if (v.tag == vkInt) return v.i;
  double d = std::trunc(static_cast<double>(v.f));
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) FloatInvalid();
  return static_cast<int64_t>(d);
}

TValue IntegerOp(uint32_t op, int32_t a, int32_t b) {
  switch (op) {
    case Op_Add:
      return TValue::Int(Wrap(int64_t{a} + b));
    case Op_Sub:
      return TValue::Int(Wrap(int64_t{a} - b));
    case Op_Mul:
      return TValue::Int(Wrap(int64_t{a} * b));
    case Op_Div:
      if (b == 0) IntegerDivisionByZero();
      if (a == INT32_MIN && b == -1) IntegerOverflow();
      if (a % b == 0) return TValue::Int(a / b);
      return TValue::Float(static_cast<float>(static_cast<double>(a) / b));
    default:  // Op_Mod: the sign of the left operand
      if (b == 0) IntegerDivisionByZero();
      return TValue::Int(static_cast<int32_t>(int64_t{a} % b));
  }
}

TValue NumberOp(uint32_t op, const TValue& l, const TValue& r) {
  if (l.tag == vkInt && r.tag == vkInt) return IntegerOp(op, l.i, r.i);
  if (op == Op_Mod) {
    int64_t a = Truncate64(l);
    int64_t b = Truncate64(r);
    if (b == 0) IntegerDivisionByZero();
    return TValue::Int(Wrap(b == -1 ? 0 : a % b));
  }
  double a = AsDouble(l);
  double b = AsDouble(r);
  switch (op) {
    case Op_Add:
      return FloatResult(a + b, l, r);
    case Op_Sub:
      return FloatResult(a - b, l, r);
    case Op_Mul:
      return FloatResult(a * b, l, r);
    default:  // Op_Div
      if (b == 0.0) FloatDivisionByZero();
      return FloatResult(a / b, l, r);
  }
}

// The text of a String operand read in place, or its display text made into `made`.
std::string_view OperandText(const TValue* v, std::string& made) {
  if (v->tag == vkObject)
    if (const TInstance* inst = ObjectOf(*v))
      if (const std::string* text = StringText(inst)) return *text;
  made = ValueToText(v);
  return made;
}

// The new String text(L) + text(R) replaces L. The texts are read where they are and
// the result is built once, in the buffer the new String keeps.
void Concatenate(TValue* l, const TValue* r) {
  std::string madeL, madeR;
  const std::string_view left = OperandText(l, madeL);
  const std::string_view right = r ? OperandText(r, madeR) : std::string_view();
  std::string text;
  text.reserve(left.size() + right.size());
  text.append(left).append(right);
  StoreStringMoved(l, std::move(text));
}

}  // namespace

void Arithmetic(uint32_t op, TValue* l, TValue r) {
  if (IsNumber(*l)) {
    if (IsNumber(r)) {
      *l = NumberOp(op, *l, r);
    } else if (r.tag == vkObject) {
      if (op == Op_Add) Concatenate(l, &r);
      ValueRelease(&r);
    }
    return;
  }
  if (l->tag == vkObject) {
    if (op == Op_Add) Concatenate(l, r.tag == vkNull || r.tag == vkUnset ? nullptr : &r);
    ValueRelease(&r);
    return;
  }
  // A left operand that is no number and no object takes the right operand's value
  // (negated for a subtraction): null - 5 is -5.
  TValue copy = r;
  if (op == Op_Sub) {
    if (copy.tag == vkInt) copy.i = Wrap(-int64_t{copy.i});
    if (copy.tag == vkFloat) copy.f = -copy.f;
  }
  *l = copy;
  ValueAddRef(l);
  ValueRelease(&r);
}

void CompoundAssign(uint32_t op, TValue* t, TValue r) {
  const bool sub = op == Op_SubSubst;
  if (IsNumber(*t)) {
    if (IsNumber(r)) {
      if (t->tag == vkInt && r.tag == vkInt) {
        t->i = Wrap(sub ? int64_t{t->i} - r.i : int64_t{t->i} + r.i);
      } else {
        double a = AsDouble(*t);
        double b = AsDouble(r);
        *t = FloatResult(sub ? a - b : a + b, *t, r);
      }
    } else if (r.tag == vkObject) {
      ValueRelease(&r);
    }
    return;
  }
  if (t->tag == vkObject) {
    // No concatenation: a string variable stays as it is.
    if (r.tag == vkObject) ValueRelease(&r);
    return;
  }
  // Anything else takes the right operand's value, not negated.
  *t = r;
  ValueAddRef(t);
  ValueRelease(&r);
}

int CompareValues(const TValue* l, const TValue* r) {
  switch (l->tag) {
    case vkNull:
    case vkUnset:
      return r->tag == vkNull || r->tag == vkUnset ? 0 : 1;
    case vkInt:
    case vkFloat: {
      if (!IsNumber(*r)) return 1;
      if (l->tag == vkInt && r->tag == vkInt) return (l->i > r->i) - (l->i < r->i);
      double a = AsDouble(*l);
      double b = AsDouble(*r);
      return a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 1));
    }
    case vkObject: {
      const TInstance* inst = ObjectOf(*l);
      if (const std::string* text = StringText(inst)) {
        if (r->tag == vkObject) {
          if (const std::string* other = StringText(ObjectOf(*r))) return *text == *other ? 0 : 1;
        }
        return *text == ValueToText(r) ? 0 : 1;
      }
      return r->tag == vkObject && r->u == l->u ? 0 : 1;
    }
    default:
      return 1;
  }
}

}  // namespace belno
