// One frame's DrawAll of many sprites: the frame budget is 17 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "graphics/patterns.h"
#include "graphics/screen.h"
#include "graphics/sprites.h"

namespace {

using namespace belno::graphics;

constexpr uint32_t kFrameKey = 0xFF00FF;

// A sheet of eight framed 32 x 32 patterns, each a disc on the frame colour (so about a
// fifth of every pattern is transparent), cut as the player cuts sheets.
TPatRects& Sheet() {
  static TPatRects* sheet = [] {
    auto* s = new TPatRects();
    s->Surface.SetSize(8 * 36 + 4, 40);
    for (int k = 0; k < 8; ++k) {
      const int l = 1 + k * 36, t = 1;
      for (int y = t; y <= t + 33; ++y)
        for (int x = l; x <= l + 33; ++x) {
          const bool frame = y == t || y == t + 33 || x == l || x == l + 33;
          const int dx = x - (l + 17), dy = y - (t + 17);
          const bool inside = dx * dx + dy * dy < 16 * 16;
          s->Surface.SetPixel(x, y, frame || !inside ? kFrameKey : 0x102030u * (k + 1) + x);
        }
    }
    s->Elems = CutPatterns(s->Surface, nullptr);
    return s;
  }();
  return *sheet;
}

void Fill(TScreen& screen, int count, bool dx) {
  TPatternList& list = PatternList();
  list.TruncateFrom(0);
  list.AddSheet(&Sheet());
  std::mt19937 rng(42);
  screen.Sprites().FreeSprites();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<TGrpSprite> s;
    if (dx) {
      auto d = std::make_unique<TDxGrpSprite>();
      d->Angle = static_cast<int32_t>(rng() % 360);
      d->ScaleX = d->ScaleY = 0.5 + (rng() % 100) / 66.0;
      d->Alpha = static_cast<int32_t>(rng() % 256);
      s = std::move(d);
    } else {
      s = std::make_unique<TGrpSprite>();
    }
    s->X = static_cast<int32_t>(rng() % 600) - 20;
    s->Y = static_cast<int32_t>(rng() % 420) - 20;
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

}  // namespace
