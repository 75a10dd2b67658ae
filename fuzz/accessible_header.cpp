// The header of accessible files, as ResourceReader reads the first 96 bytes of a file:
// any bytes (a short file leaves zeros) are checked; a header made by MakeHeader is valid.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "storage/accessible_header.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  storage::TfHeader header;
  std::memcpy(header.Text, data, std::min<size_t>(size, storage::kHeaderSize));
  storage::CheckHeader(header);
  const bool magic = std::strncmp(header.Text, storage::kHeaderMagic.data(), storage::kHeaderMagic.size()) == 0;
  if (header.Valid != magic) std::abort();
  storage::TfHeader made;
  storage::MakeHeader(made);
  storage::CheckHeader(made);
  if (!made.Valid) std::abort();
  return 0;
}
