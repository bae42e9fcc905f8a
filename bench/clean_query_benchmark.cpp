// Query clean-up runs on every request before parsing: its cost must stay
// linear in the text, also for texts with many string literals, inline data
// calls or nested parentheses.
#include <benchmark/benchmark.h>

#include <string>

#include "components/orchestrator/query_mode.h"
#include "components/parser/utils.h"

namespace {

// A SELECT of n features, each with a string literal, a nested call and a
// redundant pair of parentheses.
std::string select_of(int64_t n) {
  std::string q = "select ";
  for (int64_t i = 0; i < n; ++i) {
    if (i) q += ", ";
    q += "coalesce(((f" + std::to_string(i) + ")), 'v" + std::to_string(i) + "') as ns/out" + std::to_string(i);
  }
  return q + " for x in csv(a,b\n1,'x') -- it's done";
}

void BM_CleanQuery(benchmark::State &state) {
  const std::string q = select_of(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tarnwick::parser::clean_query(q));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * q.size()));
}
BENCHMARK(BM_CleanQuery)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000);

void BM_DeepParentheses(benchmark::State &state) {
  const std::string q = std::string(state.range(0), '(') + "a" + std::string(state.range(0), ')');
  for (auto _ : state) benchmark::DoNotOptimize(tarnwick::parser::remove_unnecessary_parentheses(q));
}
BENCHMARK(BM_DeepParentheses)->Arg(100)->Arg(10000)->Arg(100000);

void BM_InferQueryMode(benchmark::State &state) {
  const std::string q = select_of(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(tarnwick::orchestrator::infer_query_mode(q));
}
BENCHMARK(BM_InferQueryMode)->Arg(1)->Arg(1000);

}  // namespace
