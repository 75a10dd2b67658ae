// The character scanner of resource and page files (".cmml", ".belnores", module and
// project files): every element of any text is read, written back and read again; the
// second writing must equal the first (what the writer produces, the scanner reads back
// unchanged).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "resources/sgml.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  try {
    for (int n = 0; n < 64; ++n) {
      const size_t before = pos;
      std::unique_ptr<TSGML> e = ReadElementFast(text, pos);
      if (!e) break;
      if (pos <= before) std::abort();  // the cursor must move on
      const std::string written = WriteElement(*e, "");
      size_t again = 0;
      std::unique_ptr<TSGML> back = ReadElementFast(written, again);
      if (!back || WriteElement(*back, "") != written) std::abort();
    }
  } catch (const EMarkupError&) {
  }
  return 0;
}
