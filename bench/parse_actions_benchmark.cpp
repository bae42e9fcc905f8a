// Parse-to-actions time per statement over the statement golden corpus:
// clean-up, parse, listener walk and action list, one family per benchmark.
// "per_statement" is the mean time of one text of the family.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "components/parser/selvane/parse_entry.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts_of(const fs::path &file) {
  std::ifstream in(file);
  std::vector<std::string> texts;
  for (const auto &c : nlohmann::json::parse(in)) texts.push_back(c.at("text").get<std::string>());
  return texts;
}

void parse_family(benchmark::State &state, std::vector<std::string> texts) {
  for (auto _ : state) {
    for (const auto &t : texts) {
      // Refused texts are part of the corpus too: a failure is a result.
      benchmark::DoNotOptimize(tarnwick::parser::selvane::parse_actions(t, tarnwick::parser::ParserOpts{}));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
  state.counters["per_statement"] = benchmark::Counter(
      static_cast<double>(state.iterations() * texts.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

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
