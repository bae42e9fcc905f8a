// Whole translations through the request entry, as the CLI makes them, on
// the workloads set beside other compilers (bench/translate_workloads.py
// times the same texts through the Python module):
//   reference     per customer, orders of country 'DE': count, sum, avg,
//                 max ts, sum/count and a three-branch CASE bucket
//   small         SELECT 1 AS X: what every request costs
//   features/N    feature_i := SUM(amount * i + i) per customer, i = 1..N
// The registry is the CLI's default (in memory), opened once per call as a
// request does (a request that reads no stored feature never makes it). "Create/N" stores the N features into a registry
// file with one CREATE FEATURES request.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "request_runner.h"
#include "workloads.h"

namespace {

using namespace tarnwick;

using bench::feature_defs;
using bench::features_text;
using bench::reference_text;

using bench::run_request;
using bench::setup_once;

void BM_Reference(benchmark::State &state) {
  setup_once();
  const std::string text = reference_text();
  run_request(text, std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(run_request(text, std::nullopt));
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

// The fixed cost of a request: a query of one constant.
void BM_Small(benchmark::State &state) {
  setup_once();
  const std::string text = "SELECT 1 AS X";
  run_request(text, std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(run_request(text, std::nullopt));
}
BENCHMARK(BM_Small)->Unit(benchmark::kMicrosecond);

void BM_Features(benchmark::State &state) {
  setup_once();
  const std::string text = features_text(state.range(0));
  run_request(text, std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(run_request(text, std::nullopt));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Features)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_Create(benchmark::State &state) {
  setup_once();
  const std::string text =
      "CREATE FEATURES IN tw.orders AS SELECT customer_id := INPUT(BIGINT), amount := INPUT(BIGINT),\n" +
      feature_defs(state.range(0));
  // One directory per process: two runs at once must not share a registry.
  const auto dir = std::filesystem::temp_directory_path() / ("tw_bench_create_" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    state.ResumeTiming();
    benchmark::DoNotOptimize(run_request(text, "duckdb:" + (dir / "registry.duckdb").string()));
  }
  std::filesystem::remove_all(dir);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Create)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
