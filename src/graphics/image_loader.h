// Loading BMP and PNG files into surfaces.
//
// The file's extension chooses the decoder: ".png" (any letter case) is read as PNG,
// everything else as BMP. Both go through SDL2_image. Before anything is decoded the
// header's size is checked, so a hostile header (0 x 0, 100000 x 100000) is refused
// without asking for memory; a file the decoder rejects (cut short, random bytes)
// raises EImageError with the decoder's message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "graphics/surface.h"

namespace belno::graphics {

class EImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest image the loader decodes.
inline constexpr int32_t kMaxImageSide = 8192;
inline constexpr int64_t kMaxImagePixels = int64_t{16} * 1024 * 1024;
inline constexpr int64_t kMaxImageFileBytes = int64_t{256} * 1024 * 1024;

// Loads the image at `path` (an internal path) into `surface` at the image's size;
// raises EImageError when it cannot. The surface is unchanged on failure.
void LoadImageFile(std::string_view path, TSurface& surface);

// The same from bytes in memory; `png` chooses the decoder, `name` is used in messages.
void LoadImageBytes(std::string_view bytes, bool png, const std::string& name, TSurface& surface);

// True when the path's extension is ".png" in any letter case.
bool IsPngPath(std::string_view path);

}  // namespace belno::graphics
