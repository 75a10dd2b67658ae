// The peephole pass: fuses the instruction pairs that push a variable's or a field's
// value, in place. Every word stays where it was, so addresses and jumps are unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace belno {

// Rewrites a freshly generated block of `words` words that ends with Op_Halt. Raises
// std::runtime_error "異常な命令が入っています:" + number on an instruction that fresh code
// cannot contain (fused forms, unknown numbers) or on a block that runs past its end.
void OptimizeCode(uint32_t* code, size_t words);

}  // namespace belno
