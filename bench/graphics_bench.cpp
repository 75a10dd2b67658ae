// One frame's DrawAll of many sprites: the frame budget is 17 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "graphics/blit.h"
#include "graphics/patterns.h"
#include "graphics/screen.h"
#include "graphics/sprites.h"

namespace {

using namespace belno::graphics;

// Serves as the colour of each cell's border and outside its disc, and as the transparent key of
// the keyed copy.
constexpr uint32_t kFrameKey = 0xFF00FF;

// A sheet of eight framed 32 x 32 patterns, each a disc on the frame colour (so about a
// fifth of every pattern is transparent), cut as the player cuts sheets.
TPatRects& Sheet() {
  // Eight 34 x 34 cells are laid out every 36 pixels from (1, 1) on a 292 x 40 surface. For
  // example, cell k = 2 spans x 73 to 106.
  static TPatRects* sheet = [] {
    auto* s = new TPatRects();
    s->Surface.SetSize(8 * 36 + 4, 40);
    for (int k = 0; k < 8; ++k) {
      const int l = 1 + k * 36, t = 1;
      for (int y = t; y <= t + 33; ++y)
        for (int x = l; x <= l + 33; ++x) {
          // A pixel takes the key if it is on the cell's one-pixel border or outside the radius-16
          // disc centred at (l + 17, t + 17).
          const bool frame = y == t || y == t + 33 || x == l || x == l + 33;
          const int dx = x - (l + 17), dy = y - (t + 17);
          const bool inside = dx * dx + dy * dy < 16 * 16;
          // The disc colour varies with the pattern index k and the column x.
          s->Surface.SetPixel(x, y, frame || !inside ? kFrameKey : 0x102030u * (k + 1) + x);
        }
    }
    // SpriteCopies picks among eight elements by index, so the cut must yield at least eight.
    s->Elems = CutPatterns(s->Surface, nullptr);
    return s;
  }();
  return *sheet;
}

// Resets the global pattern list to hold only this sheet and clears the screen's sprites. It then
// adds count sprites from a generator seeded with 42, so every run builds the same scene.
void Fill(TScreen& screen, int count, bool dx) {
  TPatternList& list = PatternList();
  list.TruncateFrom(0);
  list.AddSheet(&Sheet());
  std::mt19937 rng(42);
  screen.Sprites().FreeSprites();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<TGrpSprite> s;
    // Transformed sprites get an angle of 0 to 359, a scale of 0.5 to 2.0 (0.5 + 99 / 66 at most)
    // and an alpha of 0 to 255.
    if (dx) {
      auto d = std::make_unique<TDxGrpSprite>();
      d->Angle = static_cast<int32_t>(rng() % 360);
      d->ScaleX = d->ScaleY = 0.5 + (rng() % 100) / 66.0;
      d->Alpha = static_cast<int32_t>(rng() % 256);
      s = std::move(d);
    } else {
      s = std::make_unique<TGrpSprite>();
    }
    // Positions run from -20 to 579 and from -20 to 399, so some sprites overlap the picture
    // edges.
    s->X = static_cast<int32_t>(rng() % 600) - 20;
    s->Y = static_cast<int32_t>(rng() % 420) - 20;
    // The pattern index of 0 to 7 matches the eight patterns added to the list.
    s->Pattern = static_cast<int32_t>(rng() % 8);
    s->Flip = rng() % 2;
    s->Z = static_cast<int32_t>(rng() % 16);
    screen.Sprites().Add(std::move(s));
  }
}

void BM_DrawAll10000PatternSprites(benchmark::State& state) {
  TScreen screen;
  Fill(screen, 10000, false);
  for (auto _ : state) screen.DrawAll(true, 0x404040);
  benchmark::DoNotOptimize(screen.Picture().Pixels());
  state.SetItemsProcessed(state.iterations() * 10000);
  // Emptying the pattern list after the run leaves no sheet behind; the next benchmark adds it
  // again through Fill.
  PatternList().TruncateFrom(0);
}
BENCHMARK(BM_DrawAll10000PatternSprites)->Unit(benchmark::kMillisecond);

void BM_DrawAll1000RotatedScaledTranslucentSprites(benchmark::State& state) {
  TScreen screen;
  Fill(screen, 1000, true);
  for (auto _ : state) screen.DrawAll(true, 0x404040);
  benchmark::DoNotOptimize(screen.Picture().Pixels());
  state.SetItemsProcessed(state.iterations() * 1000);
  PatternList().TruncateFrom(0);
}
BENCHMARK(BM_DrawAll1000RotatedScaledTranslucentSprites)->Unit(benchmark::kMillisecond);

// 10,000 transparent 32 x 32 sprites, each drawn by TSurface::Draw onto a 560 x 381
// picture, partly outside it at the edges; beside them the same pixels by a bare SSE2
// compare-and-blend loop, the floor to measure the copies against.
struct TSpriteCopy {
  int32_t X, Y;
  TRect Src;
};

const std::vector<TSpriteCopy>& SpriteCopies() {
  static const std::vector<TSpriteCopy> copies = [] {
    std::vector<TSpriteCopy> v;
    std::mt19937 rng(42);
    const TPatRects& sheet = Sheet();
    for (int i = 0; i < 10000; ++i) {
      const TPatElem& e = sheet.Elems[rng() % 8];
      // Offsets run from -36 to 563 and from -36 to 383. Some copies are clipped on any side, and
      // some fall wholly outside the picture, for example x = -36 with a width of 32.
      const int32_t x = static_cast<int32_t>(rng() % 600) - 36, y = static_cast<int32_t>(rng() % 420) - 36;
      v.push_back({x, y, Rect(e.Left, e.Top, e.Left + 32, e.Top + 32)});
    }
    return v;
  }();
  return copies;
}

// A single copy of the sheet, with TransparentColor set to kFrameKey, so pixels of that colour
// count as transparent.
const TSurface& KeyedSheet() {
  static const TSurface sheet = [] {
    TSurface s = Sheet().Surface;
    s.TransparentColor = kFrameKey;
    return s;
  }();
  return sheet;
}

// Arg: 0 the plain loop, 1 SSE2, 2 AVX2 (skipped where the processor lacks it), 3 the
// path the player picks.
void BM_Draw10000TransparentSprites(benchmark::State& state) {
  // The current path is saved and restored after timing, so a forced path does not carry over into
  // later benchmarks. Arg 3 leaves the current choice in place.
  const BlitPath saved = CurrentBlitPath();
  const auto arg = state.range(0);
  // The cast relies on args 0 to 2 matching BlitPath values. A false result from UseBlitPath means
  // the path is unavailable here.
  if (arg < 3 && !UseBlitPath(static_cast<BlitPath>(arg))) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  TSurface picture(560, 381);
  const TSurface& sheet = KeyedSheet();
  for (auto _ : state)
    for (const TSpriteCopy& c : SpriteCopies()) picture.Draw(c.X, c.Y, c.Src, sheet, true);
  benchmark::DoNotOptimize(picture.Pixels());
  state.SetItemsProcessed(state.iterations() * 10000);
  UseBlitPath(saved);
}
BENCHMARK(BM_Draw10000TransparentSprites)
    ->ArgName("path")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

#if defined(__x86_64__)
void BM_Draw10000TransparentSpritesBareSse2(benchmark::State& state) {
  TSurface picture(560, 381);
  const TSurface& sheet = KeyedSheet();
  const uint32_t key = sheet.TransparentColor;
  const __m128i k = _mm_set1_epi32(static_cast<int32_t>(key));
  for (auto _ : state)
    for (const TSpriteCopy& c : SpriteCopies()) {
      // Clips the copy to the picture. For example, c.X = -10 gives x0 = 0 and x1 = 22, and the
      // source starts 10 columns in through (x0 - c.X). A copy wholly outside yields no rows, or a
      // width of zero or less.
      const int32_t x0 = std::max(c.X, 0), x1 = std::min(c.X + 32, picture.Width());
      const int32_t y0 = std::max(c.Y, 0), y1 = std::min(c.Y + 32, picture.Height());
      for (int32_t y = y0; y < y1; ++y) {
        uint32_t* d = picture.Row(y) + x0;
        const uint32_t* s = sheet.Row(c.Src.Top + y - c.Y) + c.Src.Left + (x0 - c.X);
        const int32_t n = x1 - x0;
        int32_t i = 0;
        // Handles four pixels per step. cmpeq sets every lane equal to the key, and the
        // or/and/andnot combination keeps the destination in those lanes and the source elsewhere.
        for (; i + 4 <= n; i += 4) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
          const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
          const __m128i m = _mm_cmpeq_epi32(v, k);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                           _mm_or_si128(_mm_and_si128(m, o), _mm_andnot_si128(m, v)));
        }
        // Handles the pixels left over from the four-wide loop; n = 22 leaves two.
        for (; i < n; ++i)
          if (s[i] != key) d[i] = s[i];
      }
    }
  benchmark::DoNotOptimize(picture.Pixels());
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Draw10000TransparentSpritesBareSse2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
