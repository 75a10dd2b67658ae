// The pattern-based reader of markup values that scripts handle (CMML objects): any text,
// read element after element; errors are EMarkupError, never a crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "resources/sgml.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  for (int n = 0; n < 16 && pos < text.size(); ++n) {
    const size_t before = pos;
    try {
      std::unique_ptr<TSGML> e = ReadElement(text, pos);
      if (!e) break;
      (void)WriteElement(*e, "");
    } catch (const EMarkupError&) {
      if (pos != before) std::abort();  // an error leaves the position where it was
      break;
    }
    if (pos <= before) break;
  }
  return 0;
}
