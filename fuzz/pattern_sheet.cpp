// Pattern sheets: a sheet is cut into framed patterns and numbered. The sheet comes from
// the fuzzer's bytes: a BMP or PNG file when they start like one, otherwise a small
// picture whose first two bytes give its size and whose other bytes pick each pixel
// from four colours (so that frames, corners and edges occur often). Every pattern found
// must lie inside the sheet, and the pattern list must find each of them again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "graphics/image_loader.h"
#include "graphics/patterns.h"
#include "graphics/surface.h"

using namespace belno;
using namespace belno::graphics;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto* sheet = new TPatRects;
  const bool png = bytes.substr(0, 4) == "\x89PNG";
  if (png || bytes.substr(0, 2) == "BM") {
    try {
      LoadImageBytes(bytes, png, "sheet", sheet->Surface);
    } catch (const EImageError&) {
      delete sheet;
      return 0;
    }
    if (sheet->Surface.Width() * int64_t{sheet->Surface.Height()} > 512 * 512) {
      delete sheet;  // large sheets only slow the search down
      return 0;
    }
  } else {
    static const uint32_t kColours[] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF};
    const int32_t w = 1 + data[0] % 64, h = 1 + data[1] % 64;
    sheet->Surface.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = 2 + static_cast<size_t>(y) * w + x;
        sheet->Surface.SetPixel(x, y, i < size ? kColours[data[i] % 4] : 0);
      }
  }
  sheet->Elems = CutPatterns(sheet->Surface, [](const std::string&) {});
  for (const TPatElem& e : sheet->Elems)
    if (e.Left < 0 || e.Top < 0 || e.Right > sheet->Surface.Width() ||
        e.Bottom > sheet->Surface.Height() || e.Left > e.Right || e.Top > e.Bottom)
      std::abort();
  TPatternList list;
  list.AddSheet(sheet);
  for (int32_t n = -1; n <= list.TotalCount(); ++n) {
    int32_t s, i, w, h;
    const bool found = list.Locate(n, s, i);
    if (found != (n >= 0 && n < list.TotalCount())) std::abort();
    list.PatternSize(n, w, h);
    const TPatElem* elem = nullptr;
    TPatRects* where = list.Find(n, elem);
    if (found && (where != sheet || !elem)) std::abort();
  }
  list.TruncateFrom(0);
  delete sheet;
  return 0;
}
