/*
 * Times the shared regular-expression object and path resolution. Three cases: scanning a
 * generated markup document tag by tag, switching among three patterns in a row, and resolving a
 * relative backslash path against a base directory.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "base/paths.h"
#include "lang/bregexp.h"

namespace {

// The markup reader's loop: find the next tag, continue after it.
void BM_ScanTags(benchmark::State& state) {
  std::string doc;
  for (int i = 0; i < 2000; ++i) doc += "<char name=\"c" + std::to_string(i) + "\" x=\"1\"/>text\n";
  belno::TBRegExp& re = belno::SharedRegExp();
  for (auto _ : state) {
    size_t pos = 0, tags = 0;
    // Each match runs on the rest of the document from pos. The loop treats MatchEnd as an offset
    // into that view, so adding it moves pos past the tag, giving 2000 tags per pass.
    while (re.Match("/<[^>]*>/", std::string_view(doc).substr(pos))) {
      pos += re.MatchEnd();
      ++tags;
    }
    benchmark::DoNotOptimize(tags);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ScanTags);

// The shared object switching between a few patterns, as callers interleave them.
void BM_AlternatingPatterns(benchmark::State& state) {
  belno::TBRegExp& re = belno::SharedRegExp();
  for (auto _ : state) {
    // All three calls go through one shared object, so each pass switches the pattern three times.
    bool a = re.Match("/^-?[0-9]+$/", "-1234");
    std::string text = "a%b%c";
    // Subst edits text in place, which is why text is rebuilt every pass.
    bool b = re.Subst("s/\\%/\\%25/g", text);
    bool c = re.Match("/^([^=]+)=(.+)$/", "name=value");
    benchmark::DoNotOptimize(a && b && c);
  }
}
BENCHMARK(BM_AlternatingPatterns);

void BM_ResolvePath(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        belno::ResolvePath("..\\Usr\\game\\.\\index.cmml", "\\opt\\belno\\kernel"));
}
BENCHMARK(BM_ResolvePath);

}  // namespace
