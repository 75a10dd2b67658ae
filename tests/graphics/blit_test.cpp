// Every form of the copy loops (plain, SSE2, AVX2) against a per-pixel model of the
// copies, on random sprites and random clips: the pictures must be equal byte for byte.
#include "graphics/blit.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graphics/surface.h"

namespace belno::graphics {
namespace {

constexpr BlitPath kPaths[] = {BlitPath::Plain, BlitPath::Sse2, BlitPath::Avx2};

const char* Name(BlitPath p) {
  return p == BlitPath::Plain ? "plain" : p == BlitPath::Sse2 ? "SSE2" : "AVX2";
}

// Puts the path in use back when a test ends.
class Blit : public ::testing::Test {
 protected:
  void TearDown() override { UseBlitPath(saved_); }
  BlitPath saved_ = CurrentBlitPath();
};

// Any 32-bit values (the top byte too), about a third of them the transparent key.
void Scribble(TSurface& s, std::mt19937& rng, uint32_t key) {
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) {
      const uint32_t v = rng();
      s.SetPixel(x, y, v % 3 == 0 ? key : v);
    }
}

// One random copy and the picture a per-pixel reading of it gives.
struct Case {
  int32_t X, Y;
  TRect Src;  // left > right: mirrored
  bool Transparent;
  int32_t Alpha;  // 255: Draw, else DrawAlpha unscaled
  std::string Describe() const {
    return "at " + std::to_string(X) + "," + std::to_string(Y) + " src " + std::to_string(Src.Left) +
           "," + std::to_string(Src.Top) + "-" + std::to_string(Src.Right) + "," +
           std::to_string(Src.Bottom) + (Transparent ? " keyed" : "") + " alpha " +
           std::to_string(Alpha);
  }
};

void Apply(TSurface& dst, const TSurface& src, const Case& c) {
  if (c.Alpha == 255 && (c.X & 1)) {
    dst.Draw(c.X, c.Y, c.Src, src, c.Transparent);
  } else {
    const int32_t w = std::abs(c.Src.Right - c.Src.Left), h = c.Src.Bottom - c.Src.Top;
    dst.DrawAlpha(Rect(c.X, c.Y, c.X + w, c.Y + h), c.Src, src, c.Transparent, c.Alpha);
  }
}

void Model(TSurface& dst, const TSurface& src, const Case& c) {
  const bool mirrored = c.Src.Left > c.Src.Right;
  const int32_t left = std::min(c.Src.Left, c.Src.Right), right = std::max(c.Src.Left, c.Src.Right);
  for (int32_t j = 0; j < c.Src.Bottom - c.Src.Top; ++j)
    for (int32_t i = 0; i < right - left; ++i) {
      const int32_t dx = c.X + i, dy = c.Y + j;
      const int32_t sx = mirrored ? right - 1 - i : left + i, sy = c.Src.Top + j;
      if (dx < 0 || dy < 0 || dx >= dst.Width() || dy >= dst.Height()) continue;
      if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height()) continue;
      const uint32_t p = src.Pixel(sx, sy);
      if (c.Transparent && p == src.TransparentColor) continue;
      dst.SetPixel(dx, dy, c.Alpha == 255 ? p : BlendPixel(p, dst.Pixel(dx, dy), c.Alpha));
    }
}

TEST_F(Blit, EveryPathDrawsWhatThePerPixelModelDraws) {
  std::mt19937 rng(20261214);
  int tried = 0;
  for (BlitPath path : kPaths) {
    if (!BlitPathAvailable(path)) continue;
    ASSERT_TRUE(UseBlitPath(path));
    ASSERT_EQ(CurrentBlitPath(), path);
    ++tried;
    for (int round = 0; round < 1500; ++round) {
      // A sheet with the sprite somewhere in it (sometimes reaching past its edges).
      TSurface sheet(1 + rng() % 80, 1 + rng() % 30);
      sheet.TransparentColor = rng() % 2 ? 0xFF00FF : rng();
      Scribble(sheet, rng, sheet.TransparentColor);
      const int32_t w = 1 + rng() % 70, h = 1 + rng() % 20;
      const int32_t l = static_cast<int32_t>(rng() % (sheet.Width() + 8)) - 4;
      const int32_t t = static_cast<int32_t>(rng() % (sheet.Height() + 4)) - 2;
      Case c;
      c.Src = rng() % 2 ? Rect(l + w, t, l, t + h) : Rect(l, t, l + w, t + h);
      // A target smaller or larger than the sprite, the sprite partly off every side.
      TSurface target(1 + rng() % 60, 1 + rng() % 25);
      Scribble(target, rng, sheet.TransparentColor);
      c.X = static_cast<int32_t>(rng() % (target.Width() + 2 * w)) - w;
      c.Y = static_cast<int32_t>(rng() % (target.Height() + 2 * h)) - h;
      c.Transparent = rng() % 4 != 0;
      const uint32_t a = rng() % 6;
      c.Alpha = a == 0 ? 255 : a == 1 ? static_cast<int32_t>(rng() % 2 ? 1 : 254)
                                      : static_cast<int32_t>(1 + rng() % 255);
      TSurface expected = target;
      Model(expected, sheet, c);
      Apply(target, sheet, c);
      ASSERT_EQ(0, std::memcmp(expected.Pixels(), target.Pixels(),
                               size_t(target.Width()) * target.Height() * 4))
          << Name(path) << " round " << round << ": " << c.Describe() << " sheet "
          << sheet.Width() << "x" << sheet.Height() << " target " << target.Width() << "x"
          << target.Height();
    }
  }
  EXPECT_GE(tried, 1);
#if defined(__x86_64__)
  EXPECT_TRUE(BlitPathAvailable(BlitPath::Sse2));
  EXPECT_EQ(BlitPathAvailable(BlitPath::Avx2), __builtin_cpu_supports("avx2") != 0);
#endif
}

// Wide rows: the loops' whole vectors and the tails at every width up to three vectors.
TEST_F(Blit, EveryWidthAndOffsetMatchesThePlainLoop) {
  std::mt19937 rng(7);
  TSurface sheet(40, 3);
  sheet.TransparentColor = 0x123456;
  Scribble(sheet, rng, sheet.TransparentColor);
  TSurface start(48, 3);
  Scribble(start, rng, 0);
  for (int32_t w = 1; w <= 26; ++w)
    for (int32_t off = 0; off < 9; ++off)
      for (int variant = 0; variant < 6; ++variant) {
        const bool mirrored = variant & 1;
        const int32_t alpha = variant < 2 ? 255 : variant < 4 ? 128 : 77;
        const TRect src = mirrored ? Rect(off + w, 0, off, 3) : Rect(off, 0, off + w, 3);
        std::vector<uint32_t> plain;
        for (BlitPath path : kPaths) {
          if (!UseBlitPath(path)) continue;
          TSurface t = start;
          t.DrawAlpha(Rect(off + 3, 0, off + 3 + w, 3), src, sheet, variant != 3, alpha);
          std::vector<uint32_t> got(t.Pixels(), t.Pixels() + 48 * 3);
          if (path == BlitPath::Plain) {
            plain = got;
          } else {
            ASSERT_EQ(got, plain) << Name(path) << " width " << w << " offset " << off
                                  << " variant " << variant;
          }
        }
      }
}

}  // namespace
}  // namespace belno::graphics
