/*
 * Checks and writes the 96-byte text header of accessible files.
 */
#include "storage/accessible_header.h"

#include <cstring>

#include "base/console.h"

namespace belno::storage {
namespace {

constexpr char kStandardHeader[] =
    "BELNO_ACCESSIBLE_FILE_0001____\r\n"
    "READABLE_WRITEABLE____________\r\n"
    "MEMORYCARD_0001_______________\r\n";
static_assert(sizeof kStandardHeader - 1 == kHeaderSize);

}  // namespace

void CheckHeader(TfHeader& header) {
  // Ends the text at 96 bytes so strlen stays inside the array even when the header holds no zero
  // byte.
  header.Text[kHeaderSize] = '\0';
  std::string_view text(header.Text, std::strlen(header.Text));
  header.Valid = text.starts_with(kHeaderMagic);
  if (!header.Valid) ConsolePrint("warning: not a belno accessible");
}

void MakeHeader(TfHeader& header) {
  // Copies the 96 characters and the terminating zero, filling all 97 bytes of Text.
  std::memcpy(header.Text, kStandardHeader, kHeaderSize + 1);
}

}  // namespace belno::storage
