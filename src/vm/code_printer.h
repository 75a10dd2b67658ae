// The code printer: one text line per instruction, for the debugger's code listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace belno {

// Appends a line per instruction of the `words`-word block at `code`, up to but not
// including Op_Halt: the address as 8 upper-case hex digits, ":", and the printed form
// ("00000000:Push 1", "0000000C:Jump-24"). A fused Op_Push_Deref prints as
// "Push_Deref " + the reference it pushes the value of. A number above Op_Halt, or an
// instruction running past the block, raises std::runtime_error
// "異常な命令が入っています"; the lines appended so far stay.
void PrintCode(const uint32_t* code, size_t words, std::vector<std::string>& lines);

// The printed form of the instruction at code[0] (no address); `words` counts the words
// available. Raises like PrintCode.
std::string PrintInstruction(const uint32_t* code, size_t words);

}  // namespace belno
