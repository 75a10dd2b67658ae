// A drawing surface: a picture in memory with 32-bit pixels, and every drawing
// operation sprites, patterns and panels need.
//
// A raw pixel is 0x00RRGGBB; script colours are 0x00BBGGRR (ColorMatch and
// RawToColor turn one into the other). Copies between surfaces can skip the
// source's transparent colour, mirror, blend with an opacity, scale and rotate.
// Each copy clips once against both surfaces and then runs a loop over rows of
// pixels: no allocation, no call per pixel. Unscaled copies (keyed, mirrored,
// blended) use the vector loops of graphics/blit.h.
//
// Pixels are the same whether a window exists or not; presenting the picture
// is the screen window's business (Pixels(), Width(), Height()).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace belno::graphics {

// Zeroed pixel memory: a large picture comes as fresh pages that are zero already, so
// a surface no one draws on (the screen of a script run) costs no page faults until it
// is drawn on. A picture of a megabyte or more (the screen) is mapped on its own in
// whole 2 MiB blocks that the kernel may back with huge pages: filling the screen once
// then costs one fault instead of some 250, each of which is dear in a virtual machine.
class TPixelBuffer {
 public:
  TPixelBuffer() = default;
  TPixelBuffer(const TPixelBuffer& other) { CopyFrom(other); }
  TPixelBuffer(TPixelBuffer&& other) noexcept
      : data_(other.data_), size_(other.size_), mapped_(other.mapped_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = 0;
  }
  TPixelBuffer& operator=(const TPixelBuffer& other) {
    if (this != &other) {
      TPixelBuffer copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  TPixelBuffer& operator=(TPixelBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapped_, other.mapped_);
    return *this;
  }
  ~TPixelBuffer() { Release(); }

  // `n` zero pixels in place of the old ones.
  void AssignZeros(size_t n);
  uint32_t* data() { return data_; }
  const uint32_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void CopyFrom(const TPixelBuffer& other) {
    AssignZeros(other.size_);
    if (size_) std::memcpy(data_, other.data_, size_ * sizeof(uint32_t));
  }
  void Release();
  uint32_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes of an own mapping; 0: from calloc
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
  // In 64 bits: the corners may lie anywhere a 32-bit script value can put them.
  int64_t Width() const { return int64_t{Right} - Left; }
  int64_t Height() const { return int64_t{Bottom} - Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
  return TRect{l, t, r, b};
}

// The canvas font: what text drawing uses and what the last text left behind.
struct TFontSpec {
  std::string Face;   // Shift-JIS face name; empty: the default face
  int32_t Style = 0;  // 1 bold, 2 italic, 4 underline
  int32_t Size = 12;  // points
  int32_t Color = 0;  // 0x00BBGGRR
};

inline constexpr int32_t kFontBold = 1;
inline constexpr int32_t kFontItalic = 2;
inline constexpr int32_t kFontUnderline = 4;

// GetPixel's answer outside the surface.
inline constexpr int32_t kInvalidColor = -1;

// Largest side and area a surface may have (a hostile size asks for no memory).
inline constexpr int32_t kMaxSurfaceSide = 16384;
inline constexpr int64_t kMaxSurfacePixels = int64_t{64} * 1024 * 1024;

class TSurface {
 public:
  TSurface() = default;
  TSurface(int32_t w, int32_t h) { SetSize(w, h); }

  // New size, every pixel 0. Sizes below 0 count as 0; a size beyond the limits
  // raises std::length_error.
  void SetSize(int32_t w, int32_t h);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TRect ClientRect() const { return TRect{0, 0, width_, height_}; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Rows of Width() raw pixels, top row first.
  uint32_t* Pixels() { return pixels_.data(); }
  const uint32_t* Pixels() const { return pixels_.data(); }
  uint32_t* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  // The raw pixel at (x, y); 0 outside.
  uint32_t Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint32_t raw);

  static uint32_t ColorMatch(int32_t color) {
    const uint32_t c = static_cast<uint32_t>(color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  static int32_t RawToColor(uint32_t raw) { return static_cast<int32_t>(ColorMatch(raw & 0xFFFFFF)); }

  // Pixels of this raw value are skipped by transparent copies from this surface.
  uint32_t TransparentColor = 0;

  // Copies `src` of `source` with its top-left at (x, y), clipped to both surfaces.
  // A rectangle whose left exceeds its right copies the same columns mirrored.
  void Draw(int32_t x, int32_t y, TRect src, const TSurface& source, bool transparent);
  // Copies `src` into `dest` (scaled when the sizes differ) blended with opacity
  // alpha (0 invisible .. 255 opaque).
  void DrawAlpha(TRect dest, TRect src, const TSurface& source, bool transparent, int32_t alpha);
  // Draws `src` scaled to w x h (a negative w mirrors) and turned by angle 256ths of a
  // full turn (clockwise on the screen) about the point (cx, cy), given as fractions of
  // the image, which lands on (x, y).
  void DrawRotate(int32_t x, int32_t y, int32_t w, int32_t h, TRect src, const TSurface& source,
                  double cx, double cy, bool transparent, int32_t angle) {
    DrawRotateAlpha(x, y, w, h, src, source, cx, cy, transparent, angle, 255);
  }
  void DrawRotateAlpha(int32_t x, int32_t y, int32_t w, int32_t h, TRect src,
                       const TSurface& source, double cx, double cy, bool transparent,
                       int32_t angle, int32_t alpha);

  // --- The canvas
  // Fills the rectangle without its right and bottom edges (corners in any order).
  void FillRect(TRect r, int32_t color);
  // A line of one pixel from (x1, y1) to (x2, y2), without the end point.
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color);
  // The colour at (x, y) as 0x00BBGGRR; kInvalidColor outside.
  int32_t GetPixel(int32_t x, int32_t y) const;
  // Copies `src` of `source` into `dest`, opaque, scaling when the sizes differ.
  void CopyRect(TRect dest, const TSurface& source, TRect src);
  // The font text drawing uses (see graphics/text.h).
  TFontSpec Font;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  TPixelBuffer pixels_;
};

// Blends one raw pixel over another with opacity a (0..255).
inline uint32_t BlendPixel(uint32_t src, uint32_t dst, uint32_t a) {
  const uint32_t na = 255 - a;
  const uint32_t rb = ((src & 0xFF00FF) * a + (dst & 0xFF00FF) * na);
  const uint32_t g = ((src & 0x00FF00) * a + (dst & 0x00FF00) * na);
  // Exact division by 255 of each channel: (v + 1 + (v >> 8)) >> 8 for v <= 255 * 255.
  const uint32_t r = (((rb >> 16) & 0xFFFF) + 1 + (((rb >> 16) & 0xFFFF) >> 8)) >> 8;
  const uint32_t b = ((rb & 0xFFFF) + 1 + ((rb & 0xFFFF) >> 8)) >> 8;
  const uint32_t gg = ((g >> 8) + 1 + ((g >> 8) >> 8)) >> 8;
  return (r << 16) | (gg << 8) | b;
}

}  // namespace belno::graphics
