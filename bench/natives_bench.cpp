/*
 * Times several script natives: hashtable put and get with integer keys, hashing a text key,
 * cutting characters from a Shift-JIS text, random numbers below a bound, and direction in
 * degrees. Each result passes through DoNotOptimize, so the calls are not removed.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "natives/hashtable.h"
#include "natives/script_math.h"
#include "natives/text_cut.h"
#include "platform/text.h"
#include "vm/value_ops.h"

namespace {

using namespace belno;
using namespace belno::natives;

// A table of `n` integer keys, then a lookup of each: the 32 buckets grow long.
void BM_HashtablePutGet(benchmark::State& state) {
  // Runs with 32 and 1024 keys. With 32 buckets, 1024 keys average 32 entries per bucket.
  const auto n = static_cast<int32_t>(state.range(0));
  // Reused for every lookup; only the last Get's value is kept.
  TValue result = TValue::Null();
  for (auto _ : state) {
    // A fresh table each pass, so the puts always start from an empty table.
    THashtable t;
    for (int32_t k = 0; k < n; ++k) t.Put(TValue::Int(k), TValue::Int(k));
    for (int32_t k = 0; k < n; ++k) t.Get(TValue::Int(k), &result);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashtablePutGet)->Arg(32)->Arg(1024);

void BM_TextKeyHash(benchmark::State& state) {
  const std::string key(64, 'k');
  for (auto _ : state) benchmark::DoNotOptimize(TextKeyHash(key));
  state.SetBytesProcessed(state.iterations() * 64);
}
BENCHMARK(BM_TextKeyHash);

// Cutting near the end of a long two-byte text walks it from the start.
void BM_CutCharsNearTheEnd(benchmark::State& state) {
  std::string text;
  // Each "あa" becomes one two-byte and one single-byte character, giving 1000 such pairs.
  for (int i = 0; i < 1000; ++i) text += platform::Utf8ToSjis("あa");
  for (auto _ : state) benchmark::DoNotOptimize(CutChars(text, 1990, 2000));
}
BENCHMARK(BM_CutCharsNearTheEnd);

void BM_RandomBelow(benchmark::State& state) {
  TScriptRandom r;
  for (auto _ : state) benchmark::DoNotOptimize(r.NextBelow(100));
}
BENCHMARK(BM_RandomBelow);

void BM_Direction(benchmark::State& state) {
  double x = 3, y = -7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DirectionDegrees(x, y));
    // x changes every pass, so the call never sees the same arguments twice in a row.
    x += 0.5;
  }
}
BENCHMARK(BM_Direction);

}  // namespace
