// Parse-to-actions time per statement over the statement golden corpus:
// clean-up, parse, listener walk and action list, one family per benchmark.
// "per_statement" is the mean time of one text of the family;
// "allocs_per_statement" the mean number of heap allocations it makes.
// parse_features/N parses the translation workload of N aggregated
// features (as bench/translate_workloads_benchmark.cpp writes it), warm:
// its "per_feature" is what one more feature costs the parse.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <nlohmann/json.hpp>

#include "components/parser/selvane/parse_entry.h"
#include "workloads.h"

// Every allocation of the program goes through here and is counted (the
// benchmark runs on one thread).
namespace {
size_t allocations = 0;
}  // namespace

void *operator new(size_t n) {
  ++allocations;
  if (void *p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts_of(const fs::path &file) {
  std::ifstream in(file);
  std::vector<std::string> texts;
  for (const auto &c : nlohmann::json::parse(in)) texts.push_back(c.at("text").get<std::string>());
  return texts;
}

void parse_family(benchmark::State &state, std::vector<std::string> texts) {
  const size_t allocations_before = allocations;
  for (auto _ : state) {
    for (const auto &t : texts) {
      // Refused texts are part of the corpus too: a failure is a result.
      benchmark::DoNotOptimize(tarnwick::parser::selvane::parse_actions(t, tarnwick::parser::ParserOpts{}));
    }
  }
  const double statements = static_cast<double>(state.iterations() * texts.size());
  state.counters["allocs_per_statement"] = static_cast<double>(allocations - allocations_before) / statements;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  state.counters["per_statement"] = benchmark::Counter(
      static_cast<double>(state.iterations() * texts.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using tarnwick::bench::features_text;

void BM_ParseFeatures(benchmark::State &state) {
  const std::string text = features_text(state.range(0));
  const size_t allocations_before = allocations;
  for (auto _ : state)
    benchmark::DoNotOptimize(tarnwick::parser::selvane::parse_actions(text, tarnwick::parser::ParserOpts{}));
  const double features = static_cast<double>(state.iterations() * state.range(0));
  state.counters["allocs_per_feature"] = static_cast<double>(allocations - allocations_before) / features;
  state.counters["per_feature"] =
      benchmark::Counter(features, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseFeatures)->Name("parse_features")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

const bool registered = [] {
  const fs::path dir = fs::path(TW_BENCH_DATA_DIR) / ".." / "tests" / "cpp" / "listener_statements" / "corpus";
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto &f : files) {
    benchmark::RegisterBenchmark(("parse_actions/" + f.stem().string()).c_str(), parse_family, texts_of(f))
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
