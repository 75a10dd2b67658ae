/*
 * Turns BMP or PNG bytes into a TSurface whose pixels are 0x00RRGGBB words. LoadImageFile refuses
 * files over the byte limit before reading them whole, then hands the bytes to LoadImageBytes.
 * That checks the size the header announces (and, for PNG, that every chunk fits inside the file)
 * before SDL_image decodes anything. It checks the decoded size again, converts to RGB888 and
 * copies row by row. The target surface is replaced only at the very end, so any EImageError
 * leaves it as it was.
 */
#include "graphics/image_loader.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "platform/fs.h"

namespace belno::graphics {
namespace {

// The read helpers do no bounds checks: each caller reads only at offsets inside a length it has
// already checked (24 or 26 bytes, or at + 8 in the chunk loop).
uint32_t ReadLE32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t ReadBE32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}
uint16_t ReadLE16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

[[noreturn]] void Fail(const std::string& name, const std::string& why) {
  throw EImageError(name + ": " + why);
}

// Sides arrive as int64_t, so the product cannot overflow. 4096x4096 is exactly 16,777,216 pixels
// and passes; 8192x8192 has both sides in range but is refused for its pixel count.
void CheckSize(const std::string& name, int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) Fail(name, "image has no pixels (" + std::to_string(w) + "x" +
                                        std::to_string(h) + ")");
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels)
    Fail(name, "image too large (" + std::to_string(w) + "x" + std::to_string(h) + ")");
}

// The size the header announces, checked before the decoder allocates for it.
void CheckHeader(std::string_view bytes, bool png, const std::string& name) {
  if (png) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        bytes.substr(12, 4) != "IHDR")
      Fail(name, "not a PNG file");
    // The unsigned 32-bit fields widen into int64_t, so a value of 2^31 or more stays a large
    // positive number and is refused instead of turning negative.
    CheckSize(name, ReadBE32(bytes, 16), ReadBE32(bytes, 20));
    // A chunk that claims more bytes than the file holds is refused here: given one
    // whose image data claimed 16 MB of a 2 KB file, the decoder worked for minutes.
    for (size_t at = 8; at + 8 <= bytes.size();) {
      // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 + length.
      // For example, IHDR at offset 8 with length 13 ends at 33. The sum is done in 64 bits, so a
      // huge length cannot wrap.
      const uint64_t end = at + 12 + uint64_t(ReadBE32(bytes, at));
      if (end > bytes.size()) Fail(name, "the file is cut short (a chunk runs past its end)");
      // Bytes after IEND are not examined.
      if (bytes.substr(at + 4, 4) == "IEND") break;
      at = static_cast<size_t>(end);
    }
    return;
  }
  if (bytes.size() < 26 || bytes.substr(0, 2) != "BM") Fail(name, "not a BMP file");
  const uint32_t headerSize = ReadLE32(bytes, 14);
  // The 12-byte core header stores 16-bit width and height; larger headers store signed 32-bit
  // values at the same offsets.
  if (headerSize == 12) {
    CheckSize(name, ReadLE16(bytes, 18), ReadLE16(bytes, 20));
  } else {
    // A negative height marks a top-down bitmap, so only its magnitude is checked. It is widened
    // to int64_t first, so negating INT32_MIN does not overflow.
    const int64_t h = static_cast<int32_t>(ReadLE32(bytes, 22));
    // The width stays signed, so a negative width is refused as having no pixels.
    CheckSize(name, static_cast<int32_t>(ReadLE32(bytes, 18)), h < 0 ? -h : h);
  }
}

// With this deleter, the decoded and converted surfaces are freed on every path that throws.
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

}  // namespace

bool IsPngPath(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ext(path.substr(path.size() - 4));
  // Only ASCII letters are folded, so ".png", ".Png" and ".PNG" all match.
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return ext == ".PNG";
}

void LoadImageBytes(std::string_view bytes, bool png, const std::string& name,
                    TSurface& surface) {
  CheckHeader(bytes, png, name);
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) Fail(name, SDL_GetError());
  // With freesrc set to 1, the decoder closes `rw` itself, on success and on failure alike.
  SurfacePtr decoded(IMG_LoadTyped_RW(rw, 1, png ? "PNG" : "BMP"));
  if (!decoded) Fail(name, SDL_GetError());
  // The decoder's own result is checked too, since the header check only read bytes.
  CheckSize(name, decoded->w, decoded->h);
  SurfacePtr rgb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGB888, 0));
  if (!rgb) Fail(name, SDL_GetError());
  TSurface loaded(rgb->w, rgb->h);
  if (SDL_LockSurface(rgb.get()) != 0) Fail(name, SDL_GetError());
  for (int y = 0; y < rgb->h; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
    uint32_t* out = loaded.Row(y);
    // RGB888 leaves the top byte of each word unused; masking it to zero keeps every pixel a raw
    // 0x00RRGGBB value.
    for (int x = 0; x < rgb->w; ++x) out[x] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(rgb.get());
  // The transparent colour and font are kept from the surface being replaced, so a reload changes
  // only the picture and size.
  loaded.TransparentColor = surface.TransparentColor;
  loaded.Font = surface.Font;
  surface = std::move(loaded);
}

void LoadImageFile(std::string_view path, TSurface& surface) {
  const std::string name = platform::ShownPath(path);
  // The size is asked for before the read, so an oversized file is never pulled into memory.
  const std::optional<int64_t> size = platform::FileSize(path);
  if (!size) Fail(name, "cannot read the file");
  if (*size > kMaxImageFileBytes) Fail(name, "file too large");
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) Fail(name, "cannot read the file");
  LoadImageBytes(bytes, IsPngPath(path), name, surface);
}

}  // namespace belno::graphics
