#include "graphics/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "graphics/blit.h"

namespace belno::graphics {
namespace {

constexpr size_t kHugeBlock = size_t{2} << 20;
constexpr size_t kOwnMappingFrom = size_t{1} << 20;

// `bytes` of zeroed memory on a 2 MiB boundary in whole 2 MiB blocks, offered to the
// kernel for huge pages; null when the mapping cannot be made.
void* MapHuge(size_t bytes, size_t& mapped) {
  mapped = (bytes + kHugeBlock - 1) / kHugeBlock * kHugeBlock;
  // Over-allocated by one block, then trimmed to the aligned part.
  const size_t span = mapped + kHugeBlock;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugeBlock - 1) & ~(uintptr_t{kHugeBlock} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - aligned - mapped);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);  // a hint: may be refused
#endif
  return reinterpret_cast<void*>(aligned);
}

// A copy of `source` when it is the destination itself, so that overlapping copies
// read the picture as it was.
const TSurface& Distinct(const TSurface& source, const TSurface* dest, TSurface& scratch) {
  if (&source != dest) return source;
  scratch = source;
  return scratch;
}

// The columns of one copy after clipping: destination columns [d0, d1) read source
// column s0 + (dx - d0) * step, step being 1 or -1 (mirrored).
struct TSpan {
  int32_t d0, d1, s0, step;
};

// Clips a copy of `n` source units starting at `s` (mirrored: ending at s + n - 1 and
// walking backwards) to a destination starting at `d`, against a source of size
// `srcSize` and a destination of size `dstSize`.
bool ClipSpan(int32_t d, int32_t s, int64_t n, bool mirrored, int32_t srcSize, int32_t dstSize,
              TSpan& out) {
  // Destination offset i (0..n-1) reads source s + i, or s + n - 1 - i when mirrored.
  int64_t lo = 0, hi = n;  // offsets kept
  lo = std::max<int64_t>(lo, -int64_t{d});
  hi = std::min<int64_t>(hi, int64_t{dstSize} - d);
  if (!mirrored) {
    lo = std::max<int64_t>(lo, -int64_t{s});
    hi = std::min<int64_t>(hi, int64_t{srcSize} - s);
  } else {
    // s + n - 1 - i in [0, srcSize) <=> i in (s + n - 1 - srcSize, s + n - 1]
    lo = std::max<int64_t>(lo, s + n - srcSize);
    hi = std::min<int64_t>(hi, s + n);
  }
  if (lo >= hi) return false;
  out.d0 = static_cast<int32_t>(d + lo);
  out.d1 = static_cast<int32_t>(d + hi);
  out.step = mirrored ? -1 : 1;
  out.s0 = static_cast<int32_t>(mirrored ? s + n - 1 - lo : int64_t{s} + lo);
  return true;
}

// i * num / den for 0 <= i < den; the wide product only for sizes no picture has.
int64_t ScaleIndex(int64_t i, int64_t num, int64_t den) {
  if (i < (int64_t{1} << 31) && num < (int64_t{1} << 31)) return i * num / den;
  return static_cast<int64_t>(static_cast<__int128>(i) * num / den);
}

TRect Normalized(TRect r) {
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

// The exact sine and cosine of a turn in 256ths, exact at the quarter turns.
void SinCos(int32_t angle, double& s, double& c) {
  const int32_t a = ((angle % 256) + 256) % 256;
  switch (a) {
    case 0: s = 0, c = 1; return;
    case 64: s = 1, c = 0; return;
    case 128: s = 0, c = -1; return;
    case 192: s = -1, c = 0; return;
    default: {
      const double t = a * (2 * M_PI / 256);
      s = std::sin(t);
      c = std::cos(t);
    }
  }
}

// Runs one copy through the row loops of graphics/blit.h; alpha 1..255.
void CopyRows(const BlitRect& r, bool mirrored, bool transparent, uint32_t key, int32_t alpha) {
  if (alpha < 255) {
    BlitBlend(r, mirrored, transparent, key, static_cast<uint32_t>(alpha));
  } else if (mirrored) {
    BlitMirrored(r, transparent, key);
  } else if (transparent) {
    BlitKeyed(r, key);
  } else {
    for (int32_t y = 0; y < r.Rows; ++y)
      std::memcpy(r.Dst + y * r.DstPitch, r.Src + y * r.SrcPitch, r.Count * sizeof(uint32_t));
  }
}

}  // namespace

void TPixelBuffer::AssignZeros(size_t n) {
  uint32_t* fresh = nullptr;
  size_t mapped = 0;
  if (n > 0) {
    const size_t bytes = n * sizeof(uint32_t);
    if (bytes >= kOwnMappingFrom) fresh = static_cast<uint32_t*>(MapHuge(bytes, mapped));
    if (!fresh) {
      mapped = 0;
      fresh = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    }
    if (!fresh) throw std::bad_alloc();
  }
  Release();
  data_ = fresh;
  size_ = n;
  mapped_ = mapped;
}

void TPixelBuffer::Release() {
  if (mapped_) {
    munmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void TSurface::SetSize(int32_t w, int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w > kMaxSurfaceSide || h > kMaxSurfaceSide || int64_t{w} * h > kMaxSurfacePixels)
    throw std::length_error("surface too large: " + std::to_string(w) + "x" + std::to_string(h));
  width_ = w;
  height_ = h;
  pixels_.AssignZeros(static_cast<size_t>(w) * h);
}

uint32_t TSurface::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x];
}

void TSurface::SetPixel(int32_t x, int32_t y, uint32_t raw) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Row(y)[x] = raw;
}

int32_t TSurface::GetPixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColor;
  return RawToColor(Row(y)[x]);
}

void TSurface::Draw(int32_t x, int32_t y, TRect src, const TSurface& source, bool transparent) {
  const bool mirrored = src.Left > src.Right;
  const TRect n = Normalized(src);
  TSpan cols, rows;
  if (!ClipSpan(x, n.Left, n.Width(), mirrored, source.width_, width_, cols)) return;
  if (!ClipSpan(y, n.Top, n.Height(), false, source.height_, height_, rows)) return;
  TSurface scratch;
  const TSurface& from = Distinct(source, this, scratch);
  CopyRows(BlitRect{Row(rows.d0) + cols.d0, width_, from.Row(rows.s0) + cols.s0, from.width_,
                    cols.d1 - cols.d0, rows.d1 - rows.d0},
           mirrored, transparent, source.TransparentColor, 255);
}

void TSurface::DrawAlpha(TRect dest, TRect src, const TSurface& source, bool transparent,
                         int32_t alpha) {
  if (alpha <= 0) return;
  if (alpha > 255) alpha = 255;
  dest = Normalized(dest);
  const bool mirrored = src.Left > src.Right;
  src = Normalized(src);
  const int64_t dw = dest.Width(), dh = dest.Height();
  const int64_t sw = src.Width(), sh = src.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  TSurface scratch;
  const TSurface& from = Distinct(source, this, scratch);
  const uint32_t key = source.TransparentColor;
  const int32_t x0 = std::max(dest.Left, 0), x1 = std::min(dest.Right, width_);
  const int32_t y0 = std::max(dest.Top, 0), y1 = std::min(dest.Bottom, height_);
  if (x0 >= x1 || y0 >= y1) return;
  // Unscaled across (a panel, a sprite faded): destination column dx reads source column
  // dx + shift, or shift - dx mirrored; the columns whose source lies outside are cut off.
  int64_t c0 = x0, c1 = x1, shift = 0;
  if (sw == dw) {
    if (!mirrored) {
      shift = int64_t{src.Left} - dest.Left;
      c0 = std::max(c0, -shift);
      c1 = std::min(c1, from.width_ - shift);
    } else {
      shift = int64_t{src.Left} + sw - 1 + dest.Left;
      c0 = std::max(c0, shift - from.width_ + 1);
      c1 = std::min(c1, shift + 1);
    }
  }
  for (int32_t dy = y0; dy < y1; ++dy) {
    const int64_t sy = src.Top + ScaleIndex(int64_t{dy} - dest.Top, sh, dh);
    if (sy < 0 || sy >= from.height_) continue;
    const uint32_t* srow = from.Row(static_cast<int32_t>(sy));
    uint32_t* drow = Row(dy);
    if (sw == dw) {
      if (c0 < c1)
        CopyRows(BlitRect{drow + c0, 0, srow + (mirrored ? shift - c0 : c0 + shift), 0,
                          static_cast<int32_t>(c1 - c0), 1},
                 mirrored, transparent, key, alpha);
      continue;
    }
    for (int32_t dx = x0; dx < x1; ++dx) {
      int64_t i = ScaleIndex(int64_t{dx} - dest.Left, sw, dw);
      if (mirrored) i = sw - 1 - i;
      const int64_t sx = src.Left + i;
      if (sx < 0 || sx >= from.width_) continue;
      const uint32_t p = srow[sx];
      if (transparent && p == key) continue;
      drow[dx] = alpha == 255 ? p : BlendPixel(p, drow[dx], static_cast<uint32_t>(alpha));
    }
  }
}

void TSurface::DrawRotateAlpha(int32_t x, int32_t y, int32_t w, int32_t h, TRect src,
                               const TSurface& source, double cx, double cy, bool transparent,
                               int32_t angle, int32_t alpha) {
  if (alpha <= 0 || w == 0 || h == 0) return;
  if (alpha > 255) alpha = 255;
  const bool mirrorX = (w < 0) != (src.Left > src.Right);
  const bool mirrorY = h < 0;
  src = Normalized(src);
  // A source beyond any surface's size samples nothing sensible: nothing is drawn.
  if (src.Width() <= 0 || src.Height() <= 0 || src.Width() > kMaxSurfaceSide ||
      src.Height() > kMaxSurfaceSide)
    return;
  const int32_t sw = static_cast<int32_t>(src.Width()), sh = static_cast<int32_t>(src.Height());
  const double aw = std::abs(static_cast<double>(w)), ah = std::abs(static_cast<double>(h));
  if (!std::isfinite(cx) || !std::isfinite(cy)) return;
  double s, c;
  SinCos(angle, s, c);
  // Image point (u, v) (0..aw, 0..ah) lands on (x, y) + R * ((u, v) - (cx aw, cy ah)).
  const double pu = cx * aw, pv = cy * ah;
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double u = (corner & 1 ? aw : 0) - pu, v = (corner & 2 ? ah : 0) - pv;
    const double px = x + u * c - v * s, py = y + u * s + v * c;
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  const int32_t x0 = static_cast<int32_t>(std::max(std::floor(minX), 0.0));
  const int32_t x1 = static_cast<int32_t>(std::min(std::ceil(maxX), double(width_)));
  const int32_t y0 = static_cast<int32_t>(std::max(std::floor(minY), 0.0));
  const int32_t y1 = static_cast<int32_t>(std::min(std::ceil(maxY), double(height_)));
  if (x0 >= x1 || y0 >= y1) return;
  TSurface scratch;
  const TSurface& from = Distinct(source, this, scratch);
  const uint32_t key = source.TransparentColor;
  // For each destination pixel the inverse turn of its centre gives the image point,
  // scaled to the source rectangle: u = au * rx + bu, v = av * rx + bv along a row, where
  // rx is the pixel centre's distance from x. Each row is first cut to the pixels whose
  // point lies in the image (decided exactly at the ends), then walked without tests.
  const double sw2 = sw, sh2 = sh;
  auto inside = [&](int32_t px, double ry) {
    const double rx = px + 0.5 - x;
    const double u = ((rx * c + ry * s + pu) * sw2) / aw, v = ((ry * c + pv - rx * s) * sh2) / ah;
    return u >= 0 && v >= 0 && u < sw2 && v < sh2;
  };
  const double au = c * sw2 / aw, av = -s * sh2 / ah;
  for (int32_t py = y0; py < y1; ++py) {
    const double ry = py + 0.5 - y;
    const double bu = (ry * s + pu) * sw2 / aw, bv = (ry * c + pv) * sh2 / ah;
    // The interval of rx where 0 <= a * rx + b < size.
    double lo = -1e18, hi = 1e18;
    auto cut = [&lo, &hi](double a, double b, double size) {
      if (a == 0) {
        if (!(b >= 0 && b < size)) hi = lo;
        return;
      }
      double r0 = -b / a, r1 = (size - b) / a;
      if (r0 > r1) std::swap(r0, r1);
      lo = std::max(lo, r0), hi = std::min(hi, r1);
    };
    cut(au, bu, sw2);
    cut(av, bv, sh2);
    if (!(lo < hi)) continue;
    int32_t first = static_cast<int32_t>(std::max(std::ceil(lo + x - 0.5) - 1, double(x0)));
    int32_t last = static_cast<int32_t>(std::min(std::floor(hi + x - 0.5) + 1, double(x1 - 1)));
    while (first <= last && !inside(first, ry)) ++first;
    while (last >= first && !inside(last, ry)) --last;
    if (first > last) continue;
    // Inside the cut row the position is stepped in 1/2^32 source pixels; clamping
    // keeps a step's rounding inside the image.
    constexpr double kOne = 4294967296.0;
    const double rx0 = first + 0.5 - x;
    int64_t uf = std::llround((au * rx0 + bu) * kOne), vf = std::llround((av * rx0 + bv) * kOne);
    const int64_t duf = std::llround(au * kOne), dvf = std::llround(av * kOne);
    uint32_t* drow = Row(py);
    const uint32_t* base = from.Pixels();
    const int32_t pitch = from.width_;
    for (int32_t px = first; px <= last; ++px, uf += duf, vf += dvf) {
      int32_t su = std::clamp(static_cast<int32_t>(uf >> 32), 0, sw - 1);
      int32_t sv = std::clamp(static_cast<int32_t>(vf >> 32), 0, sh - 1);
      if (mirrorX) su = sw - 1 - su;
      if (mirrorY) sv = sh - 1 - sv;
      const int32_t sx = src.Left + su, sy = src.Top + sv;
      if (sx < 0 || sy < 0 || sx >= pitch || sy >= from.height_) continue;
      const uint32_t p = base[static_cast<size_t>(sy) * pitch + sx];
      if (transparent && p == key) continue;
      drow[px] = alpha == 255 ? p : BlendPixel(p, drow[px], static_cast<uint32_t>(alpha));
    }
  }
}

void TSurface::FillRect(TRect r, int32_t color) {
  r = Normalized(r);
  const int32_t x0 = std::max(r.Left, 0), x1 = std::min(r.Right, width_);
  const int32_t y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, height_);
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t raw = ColorMatch(color);
  // One row is filled, the others copied from it: a whole-picture fill every frame stays
  // cheap even in instrumented builds.
  std::fill(Row(y0) + x0, Row(y0) + x1, raw);
  const size_t bytes = static_cast<size_t>(x1 - x0) * sizeof(uint32_t);
  for (int32_t y = y0 + 1; y < y1; ++y) std::memcpy(Row(y) + x0, Row(y0) + x0, bytes);
}

void TSurface::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) {
  const uint32_t raw = ColorMatch(color);
  const int64_t dx = std::llabs(int64_t{x2} - x1), dy = -std::llabs(int64_t{y2} - y1);
  const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const int64_t steps = std::max(dx, -dy);
  if (steps > 4 * int64_t{kMaxSurfaceSide}) {
    // A line of absurd length (a hostile script): walk only the steps that can land on
    // the surface, each point rounded from the straight line.
    const int64_t ex = int64_t{x2} - x1, ey = int64_t{y2} - y1;
    int64_t lo = 0, hi = steps;
    auto keep = [&](int64_t start, int64_t delta, int64_t size) {
      // start + delta * i / steps within [-1, size] for i in [lo, hi)
      if (delta == 0) {
        if (start < -1 || start > size) hi = lo;
        return;
      }
      double from = (-1.0 - start) * steps / delta;
      double to = (double(size) - start) * steps / delta;
      if (from > to) std::swap(from, to);
      lo = std::max<int64_t>(lo, static_cast<int64_t>(std::floor(from)));
      hi = std::min<int64_t>(hi, static_cast<int64_t>(std::ceil(to)) + 1);
    };
    keep(x1, ex, width_);
    keep(y1, ey, height_);
    for (int64_t i = lo; i < hi; ++i) {
      const int64_t px = x1 + static_cast<int64_t>(std::llround(double(ex) * i / steps));
      const int64_t py = y1 + static_cast<int64_t>(std::llround(double(ey) * i / steps));
      if (px >= 0 && py >= 0 && px < width_ && py < height_) Row(static_cast<int32_t>(py))[px] = raw;
    }
    return;
  }
  int64_t err = dx + dy;
  int64_t x = x1, y = y1;
  for (int64_t i = 0; i < steps; ++i) {  // the end point is left out
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      Row(static_cast<int32_t>(y))[x] = raw;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

void TSurface::CopyRect(TRect dest, const TSurface& source, TRect src) {
  if (dest.Width() == src.Width() && dest.Height() == src.Height() && src.Left <= src.Right &&
      dest.Left <= dest.Right) {
    Draw(dest.Left, dest.Top, src, source, false);
    return;
  }
  DrawAlpha(dest, src, source, false, 255);
}

}  // namespace belno::graphics
