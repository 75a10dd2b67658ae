#include <benchmark/benchmark.h>

#include "graphics/text.h"
#include "platform/text.h"

// Conversion of a typical message at the terminal edge.
static void BM_SjisToUtf8(benchmark::State& state) {
  std::string text = belno::platform::Utf8ToSjis("コンパイル中:Usr\\game\\Player.belno");
  for (auto _ : state) benchmark::DoNotOptimize(belno::platform::SjisToUtf8(text));
}
BENCHMARK(BM_SjisToUtf8);

// Drawing text on the 560 x 381 game picture: a short line, and lines far longer than
// the picture (only the part that shows is drawn).
namespace {

void DrawText(benchmark::State& state, const std::string& text, int size, int x) {
  belno::graphics::TSurface screen(560, 381);
  screen.Font.Size = size;
  screen.Font.Color = 0xFFFFFF;
  for (auto _ : state) belno::graphics::TextOut(screen, x, 10, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_TextOutShortLine(benchmark::State& state) {
  DrawText(state, belno::platform::Utf8ToSjis("スコア 12345  Score 12345"), 16, 8);
}
BENCHMARK(BM_TextOutShortLine);

std::string Digits(size_t bytes) {
  std::string text(bytes, '0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>('0' + i % 10);
  return text;
}

void BM_TextOutTenMegabytes(benchmark::State& state) {
  static const std::string text = Digits(10 * 1024 * 1024);
  DrawText(state, text, 12, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_TextOutTenMegabytes)->Arg(0)->Arg(-30000000)->Unit(benchmark::kMillisecond);

void BM_TextOutLargeGlyphs(benchmark::State& state) {
  static const std::string text(10000, 'W');
  DrawText(state, text, 400, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_TextOutLargeGlyphs)->Arg(0)->Arg(-2000000)->Unit(benchmark::kMillisecond);

}  // namespace
