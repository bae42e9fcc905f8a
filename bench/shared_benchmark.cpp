// Hot paths of the shared foundations: short hashes (every generated name),
// the JSON writer (hashes of tuples, DESCRIBE, debug output) and the output
// record (every reported result), at 1 to 10,000 entries.
#include <benchmark/benchmark.h>

#include "shared/alphanum_hash.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"
#include "shared/output_data.h"

namespace tarnwick::shared {
namespace {

void BM_AlphanumHash(benchmark::State &state) {
  std::string text(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(alphanum_hash(text));
}
BENCHMARK(BM_AlphanumHash)->Arg(16)->Arg(1024);

Value feature_record(int n) {
  ValueList features;
  for (int i = 0; i < n; ++i)
    features.push_back(Value::map({{"name", "feature_" + std::to_string(i)},
                                   {"type", "BIGINT"},
                                   {"params", Value::list({i, 1.5, true, Value()})}}));
  return Value(std::move(features));
}

void BM_JsonStandard(benchmark::State &state) {
  Value v = feature_record(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(to_json(v, JsonStyle::Standard));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_JsonStandard)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

void BM_AddOutputData(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    reset_context_vars();
    ReferenceScope ref("bench");
    for (int i = 0; i < n; ++i) add_output_data("entry_" + std::to_string(i), i);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_AddOutputData)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

}  // namespace
}  // namespace tarnwick::shared
