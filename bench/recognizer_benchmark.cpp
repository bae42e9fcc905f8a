// The recognizer alone on the translation workloads: the cleaned text of
// each, tokenized and parsed into the tree the listener walk reads (the
// request's parse without the walk), warm. "per_feature" is what one more
// feature costs the recognizer.
#include <benchmark/benchmark.h>

#include <string>

#include "components/parser/selvane/direct_parse.h"
#include "components/parser/utils.h"
#include "workloads.h"

namespace {

using tarnwick::parser::clean_query;
using tarnwick::parser::selvane::parse_direct;

void parse_warm(benchmark::State &state, const std::string &text) {
  const std::string cleaned = clean_query(text);
  if (parse_direct(cleaned).tree == nullptr) state.SkipWithError("the workload does not parse");
  for (auto _ : state) benchmark::DoNotOptimize(parse_direct(cleaned));
}

void BM_RecognizeReference(benchmark::State &state) { parse_warm(state, tarnwick::bench::reference_text()); }
BENCHMARK(BM_RecognizeReference)->Unit(benchmark::kMicrosecond);

void BM_RecognizeFeatures(benchmark::State &state) {
  parse_warm(state, tarnwick::bench::features_text(state.range(0)));
  const double features = static_cast<double>(state.iterations() * state.range(0));
  state.counters["per_feature"] =
      benchmark::Counter(features, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecognizeFeatures)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond);

}  // namespace
