// BMP and PNG images, as sheets and pictures are loaded: any bytes (PNG when they start
// with its signature, BMP otherwise) are decoded into a surface or refused with
// EImageError; a refused image leaves the surface as it was.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "graphics/image_loader.h"
#include "graphics/surface.h"

using namespace belno;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool png = bytes.substr(0, 4) == "\x89PNG";
  graphics::TSurface surface(3, 2);
  try {
    graphics::LoadImageBytes(bytes, png, png ? "fuzz.png" : "fuzz.bmp", surface);
  } catch (const graphics::EImageError&) {
    if (surface.Width() != 3 || surface.Height() != 2) std::abort();
    return 0;
  }
  if (surface.Width() <= 0 || surface.Height() <= 0 || surface.Width() > graphics::kMaxImageSide ||
      surface.Height() > graphics::kMaxImageSide)
    std::abort();
  return 0;
}
