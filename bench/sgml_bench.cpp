/*
 * Times reading a large resource-list text into an element tree with two readers, and writing a
 * tree back to text. The text is built once. It holds 100 nested lists of 40 entries, each entry a
 * class, a global and a generator. Attribute values use percent escapes, and lines end in CRLF.
 */
#include <benchmark/benchmark.h>

#include "resources/sgml.h"

namespace {

// A page-sized resource text: lists of classes, globals and generators, about 1 MB.
std::string LargeResourceText() {
  // Yields 12,000 leaf elements (100 × 40 × 3) inside 101 resourcelist elements.
  std::string text = "<resourcelist name=\"usr\">\r\n";
  for (int list = 0; list < 100; ++list) {
    text += " <resourcelist name=\"part" + std::to_string(list) + "\">\r\n";
    for (int i = 0; i < 40; ++i) {
      const std::string n = std::to_string(i);
      text += "  <class name=\"C" + n + "\" src=\"classes\\game\\C" + n + ".belno\"/>\r\n";
      text += "  <globalvalue name=\"$g" + n + "\" value=\"%22text %25 " + n + "%22\"/>\r\n";
      text += "  <generator className=\"C" + n + "\" name=\"g" + n +
              "\" inst_x=\"100\" inst_y=\"200\" const_msg=\"%3chello%3e\"/>\r\n";
    }
    text += " </resourcelist>\r\n";
  }
  return text + "</resourcelist>\r\n";
}

const std::string& Text() {
  // Built on the first call and shared by all three benchmarks.
  static const std::string text = LargeResourceText();
  return text;
}

void BM_ReadElementFast(benchmark::State& state) {
  for (auto _ : state) {
    // pos is reset every pass, so each pass reads the whole text from the start.
    size_t pos = 0;
    benchmark::DoNotOptimize(belno::ReadElementFast(Text(), pos));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_ReadElementFast);

void BM_ReadElement(benchmark::State& state) {
  for (auto _ : state) {
    size_t pos = 0;
    benchmark::DoNotOptimize(belno::ReadElement(Text(), pos));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_ReadElement);

void BM_WriteElement(benchmark::State& state) {
  size_t pos = 0;
  // The tree is read once, outside the loop, so only WriteElement is timed.
  auto tree = belno::ReadElementFast(Text(), pos);
  for (auto _ : state) benchmark::DoNotOptimize(belno::WriteElement(*tree, ""));
}
BENCHMARK(BM_WriteElement);

}  // namespace
