#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vm/kernel_classes.h"
#include "vm/rtti.h"
#include "vm/symbols.h"
#include "vm/value_ops.h"

namespace {

using namespace belno;

// A compiled class as the compiler leaves it.
TRTTI* MakeClass(const char* name, std::initializer_list<const char*> fields) {
  auto* cls = new TRTTI(name, "");
  for (const char* f : fields) cls->AddField(f);
  cls->Compiled = true;
  return cls;
}

// Counting on the hot path: a copy of an object into a slot and over it again.
void BM_AssignObject(benchmark::State& state) {
  TRTTI* cls = MakeClass("BenchObj", {"a"});
  TValue held = TValue::Null(), slot = TValue::Null();
  StoreObject(&held, cls->NewInstance());
  TValue other = TValue::Int(1);
  for (auto _ : state) {
    AssignValue(&slot, &held);
    AssignValue(&slot, &other);
  }
  StoreNull(&held);
  cls->ForgetObjects();
  DestroyResource(cls);
}
BENCHMARK(BM_AssignObject);

// Temporary objects: each new instance reuses the block the previous one let go of,
// while many others stay alive in the same pool.
void BM_InstanceChurn(benchmark::State& state) {
  TRTTI* cls = MakeClass("BenchChurn", {"x", "y", "z"});
  std::vector<TValue> live(static_cast<size_t>(state.range(0)), TValue::Null());
  for (TValue& v : live) StoreObject(&v, cls->NewInstance());
  TValue temp = TValue::Null();
  for (auto _ : state) {
    StoreObject(&temp, cls->NewInstance());
    StoreNull(&temp);
  }
  for (TValue& v : live) StoreNull(&v);
  cls->ForgetObjects();
  DestroyResource(cls);
}
BENCHMARK(BM_InstanceChurn)->Arg(10)->Arg(10000);

// A field lookup by name at one call site: the hint makes it one comparison.
void BM_FieldLookupWithHint(benchmark::State& state) {
  TRTTI* cls = MakeClass("BenchFields", {"a", "b", "c", "d", "e", "f", "g", "h"});
  int32_t symbol = InternSymbol("b");
  int32_t hint = -1;
  for (auto _ : state) benchmark::DoNotOptimize(cls->FieldIndex(symbol, hint));
  DestroyResource(cls);
}
BENCHMARK(BM_FieldLookupWithHint);

void BM_FloatToText(benchmark::State& state) {
  TValue v = TValue::Float(0.1f);
  for (auto _ : state) benchmark::DoNotOptimize(ValueToText(&v));
}
BENCHMARK(BM_FloatToText);

void BM_InternKnownSymbol(benchmark::State& state) {
  InternSymbol("update");
  for (auto _ : state) benchmark::DoNotOptimize(InternSymbol("Update"));
}
BENCHMARK(BM_InternKnownSymbol);

}  // namespace
