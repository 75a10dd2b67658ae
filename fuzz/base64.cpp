// Base64: decoding any text never reads outside it and gives three bytes per whole group
// of four characters; encoding any bytes and decoding the text gives them back (the
// decoder's extra zero bytes come only after them).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/base64.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string decoded = storage::DecodeBase64(bytes);
  if (decoded.size() != size / 4 * 3) std::abort();
  const std::string text = storage::EncodeBase64(bytes);
  if (text.size() != (size + 2) / 3 * 4) std::abort();
  const std::string back = storage::DecodeBase64(text);
  if (back.size() < size || back.compare(0, size, bytes) != 0) std::abort();
  return 0;
}
