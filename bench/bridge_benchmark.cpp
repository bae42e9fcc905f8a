// The request parse entry per statement over the statement corpus, through
// each front end: the recognizer's own tree walked in place, and the tree
// rebuilt from the native node records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "components/parser/selvane/parse_entry.h"

namespace {

namespace fs = std::filesystem;
namespace sv = tarnwick::parser::selvane;

std::vector<std::string> corpus_texts() {
  std::vector<std::string> texts;
  const fs::path dir = fs::path(TW_BENCH_DATA_DIR) / ".." / "tests" / "cpp" / "listener_statements" / "corpus";
  if (!fs::exists(dir)) return texts;
  for (const auto &e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    for (const auto &c : nlohmann::json::parse(in)) texts.push_back(c.at("text").get<std::string>());
  }
  return texts;
}

void parse_corpus(benchmark::State &state, sv::FrontEnd front_end) {
  static const std::vector<std::string> texts = corpus_texts();
  for (auto _ : state) {
    for (const auto &t : texts) benchmark::DoNotOptimize(sv::parse_actions(t, {}, front_end));
  }
  state.counters["per_statement"] = benchmark::Counter(
      static_cast<double>(state.iterations() * texts.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(parse_corpus, direct, sv::FrontEnd::Direct)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse_corpus, records, sv::FrontEnd::Records)->Unit(benchmark::kMillisecond);
