#include <benchmark/benchmark.h>

#include "platform/text.h"

// Conversion of a typical message at the terminal edge.
static void BM_SjisToUtf8(benchmark::State& state) {
  std::string text = belno::platform::Utf8ToSjis("コンパイル中:Usr\\game\\Player.belno");
  for (auto _ : state) benchmark::DoNotOptimize(belno::platform::SjisToUtf8(text));
}
BENCHMARK(BM_SjisToUtf8);
