// The file hash code: a 32-bit sum over a file's bytes, drawn from the script random
// generator.
//
// Pages, projects and the kernel are identified and checked for changes by it: the
// placement program of a page records the page's hash, the about window and the
// ranking show the kernel's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace belno {

// The hash of `bytes` drawn from a generator whose state is `state`; the state is left
// where the last draw ended. For each byte B at position I the generator is seeded with
// (B * I) xor 0x075BD924, one number is dropped, K = next / 357913941 + 1 (1 to 4), and
// the K numbers drawn after that are added to the sum (wrapping at 32 bits).
uint32_t HashBytes(std::string_view bytes, uint32_t& state);

// 0 when the file does not exist or its extension is exactly ".dll"; otherwise the hash
// of its bytes. Uses the script random generator, so scripts' random numbers continue
// from where the hash left it.
int32_t FileHash(const std::string& path);

}  // namespace belno
