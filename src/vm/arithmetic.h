// The operator tables of the interpreter for every combination of operand kinds.
//
// The interpreter handles int-with-int inline and comes here for the rest. Numbers mix
// as single-precision floats computed in double precision; a number with a string (or
// any object) concatenates display texts under "+"; a null, reference, host, error or
// unset left operand takes the right operand's value. Arithmetic faults (division by
// zero, INT_MIN / -1, float overflow) raise ERuntimeError: they abort the process,
// never the program.
#pragma once

#include <cstdint>

#include "vm/value.h"

namespace belno {

// Op_Add ... Op_Mod: `*l` := L op R. `r` has already been taken off the stack; its
// reference is released here.
void Arithmetic(uint32_t opcode, TValue* l, TValue r);

// Op_AddSubst / Op_SubSubst: the target `*t` := T op R (no concatenation). `r` has
// already been taken off the stack; its reference is released here.
void CompoundAssign(uint32_t opcode, TValue* t, TValue r);

// The comparison of the interpreter and of the Array's indexOf: 0 when L and R are
// equal, otherwise the sign of L - R for numbers and 1 for everything else. A String on
// the left equals anything whose display text is its text; other objects equal only
// themselves; null equals only null and unset values. Neither operand is released.
int CompareValues(const TValue* l, const TValue* r);

}  // namespace belno
