// Checks compiled code that comes from outside the running compiler (a class file)
// before it may run.
//
// The interpreter trusts its code: it does not check that a jump lands on an
// instruction, that an operand naming a class or function holds a live record, that a
// local index stays inside the frame, or that the stack holds what an instruction
// takes. Code the compiler wrote keeps all of that; code read back from a file is
// checked here, after relinking, and refused as a whole when anything is off:
//
// - the instructions, walked with the opcode table, fill the block exactly and the last
//   one is Op_Halt; fused forms keep the opcode words they were fused from; a string
//   operand holds its terminating zero; Op_Point (never written by the compiler) and
//   unknown opcodes are refused;
// - every jump lands on the start of an instruction inside the block;
// - every operand that names something of the running system (a class, a function, a
//   global's slot, a member slot, a symbol) was replaced by relinking: its position is
//   listed in the symbol information under a name; a constant pushed without a name is
//   a null, an integer, a float or an error code;
// - local and argument indexes lie inside the method's lists; argument counts of calls
//   are at most the stack's size;
// - along every path the stack holds what each instruction takes: no instruction pops
//   more than was pushed in its frame, values and references go where the compiler
//   puts them (a reference is never stored or passed on), the for-in loop's four slots
//   are used only by its own instructions, and every place two paths meet is reached
//   with the same stack;
// - source points lie on instruction starts (or the end), in order, with decimal offsets.
#pragma once

#include <cstddef>

namespace belno {

class TCompiledInfo;

// Raises std::runtime_error naming the first problem found. `args` and `locals` are
// the sizes of the method's parameter and local lists (both 0 for a class's main code).
void VerifyLoadedCode(const TCompiledInfo& info, size_t args, size_t locals);

}  // namespace belno
