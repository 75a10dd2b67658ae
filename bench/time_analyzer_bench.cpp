#include <benchmark/benchmark.h>

#include "base/time_analyzer.h"

// One checkpoint around every virtual-machine step: the cost of Enter + Leave.
static void BM_CheckpointEnterLeave(benchmark::State& state) {
  belno::TTimeAnalyzer& p = belno::Profiler();
  p.Reset();
  for (auto _ : state) {
    p.Enter(47);
    p.Leave(47);
  }
  benchmark::DoNotOptimize(p.Passes(47));
}
BENCHMARK(BM_CheckpointEnterLeave);

// A nested entry (a recursive path) reads no clock.
static void BM_CheckpointNested(benchmark::State& state) {
  belno::TTimeAnalyzer& p = belno::Profiler();
  p.Reset();
  p.Enter(64);
  for (auto _ : state) {
    p.Enter(64);
    p.Leave(64);
  }
  p.Leave(64);
  benchmark::DoNotOptimize(p.Passes(64));
}
BENCHMARK(BM_CheckpointNested);
