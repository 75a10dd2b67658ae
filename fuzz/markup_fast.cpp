// The character scanner of resource and page files (".cmml", ".belnores", module and
// project files): every element of any text is read, written back and read again; the
// second writing must equal the first (what the writer produces, the scanner reads back
// unchanged).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "resources/sgml.h"

using namespace belno;

namespace {

// The writer writes names as stored: only a tree whose tag and attribute names are
// names (not empty, no blank, quote, "=", "<", ">" or "/") can read back as it was.
bool Plain(std::string_view name) {
  return !name.empty() && name.find_first_of(" \t\r\n\"=<>/") == std::string_view::npos;
}
bool Writable(const TSGML& e) {
  if (!Plain(e.TagName())) return false;
  for (size_t i = 0; i < e.AttrCount(); ++i) {
    const std::string name = e.AttrName(i);
    if (!name.empty() && !e.AttrValue(i).empty() && !Plain(name)) return false;
  }
  if (const TSGML::ChildList* children = e.Children())
    for (const auto& c : *children)
      if (!Writable(*c)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reading stops at a zero byte: only what comes before it is read (and written back).
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::min(text.size(), text.find('\0')));
  size_t pos = 0;
  try {
    for (int n = 0; n < 64; ++n) {
      const size_t before = pos;
      std::unique_ptr<TSGML> e = ReadElementFast(text, pos);
      if (!e) break;
      if (pos <= before) std::abort();  // the cursor must move on
      const std::string written = WriteElement(*e, "");
      if (!Writable(*e)) continue;
      size_t again = 0;
      std::unique_ptr<TSGML> back = ReadElementFast(written, again);
      if (!back || WriteElement(*back, "") != written) std::abort();
    }
  } catch (const EMarkupError&) {
  }
  return 0;
}
