// The 96-byte text header that marks an accessible file: a file scripts may read and
// write through ResourceReader and ResourceWriter. Three lines of 30 characters, each
// followed by CR LF; the data starts at offset 96.
#pragma once

#include <string_view>

namespace belno::storage {

constexpr int kHeaderSize = 96;
// A header is recognised by these 21 characters at its start; the rest is not examined.
constexpr std::string_view kHeaderMagic = "BELNO_ACCESSIBLE_FILE";

struct TfHeader {
  char Text[kHeaderSize + 1] = {};  // zero-filled, so a short read leaves zeros behind
  bool Valid = false;
};

// Valid when the text, taken up to its first zero byte, begins with the magic. When not
// valid, prints "warning: not a belno accessible" on the console.
void CheckHeader(TfHeader& header);

// Sets the 96 standard bytes.
void MakeHeader(TfHeader& header);

}  // namespace belno::storage
