// Base64 texts of byte buffers.
//
// Encoding is the standard one. Decoding is the system's own: it reads whole groups of
// four characters and turns every character outside the alphabet ("=" included) into
// zero bits instead of dropping it, so "QQ==" gives the three bytes 65, 0, 0. Texts made
// by the encoder are read back integer by integer, which never reaches those extra zeros.
#pragma once

#include <string>
#include <string_view>

namespace belno::storage {

// Standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+", "/", "=" padding), no line breaks.
std::string EncodeBase64(std::string_view bytes);

// Three bytes per complete group of four characters; a final incomplete group is dropped.
std::string DecodeBase64(std::string_view text);

}  // namespace belno::storage
