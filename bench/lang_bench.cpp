/*
 * Times the language front end on a sample class source: tokenizing alone, then tokenizing,
 * dropping comments and parsing. The source text and the tokenizer are each built once in
 * function-local statics. The tokenizer gets its language definition and its list-creation
 * callback before its first use.
 */
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "lang/language_definition.h"
#include "lang/yup.h"

namespace {

using belno::lang::DefaultCreateList;
using belno::lang::DropComments;
using belno::lang::LoadLanguageDefinition;
using belno::lang::TYup;

// A realistic class source of a few hundred lines.
const std::string& Sample() {
  static const std::string text = [] {
    std::ifstream in(std::string(BELNO_SOURCE_DIR) + "/bench/data/Sample.belno", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  return text;
}

// Heap-allocated and never freed, so the loaded definition lasts for the whole process.
TYup& Yup() {
  static TYup* yup = [] {
    auto* y = new TYup;
    LoadLanguageDefinition(*y);
    y->SetOnCreateList(DefaultCreateList);
    return y;
  }();
  return *yup;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string& text = Sample();
  // Wrapping the returned token list in DoNotOptimize keeps the work from being dropped.
  for (auto _ : state) benchmark::DoNotOptimize(Yup().Tokenize(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tokenize);

// What compiling a class does before code generation: tokens, no comments, tree.
void BM_TokenizeAndParse(benchmark::State& state) {
  const std::string& text = Sample();
  for (auto _ : state) {
    auto tokens = Yup().Tokenize(text);
    // Comments are removed before Parse, as compiling does. A null tree records an error, but the
    // loop goes on.
    DropComments(*tokens);
    auto tree = TYup::Parse(*tokens);
    if (!tree) state.SkipWithError("sample does not parse");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeAndParse);

}  // namespace
