// The example runner and the acceptance corpus: the runner's wall time over
// every documented example (translation and DuckDB), the median translation
// time of one example (counter "median_us"), and the translation time of
// each corpus query per dialect.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/translator/functions/library.h"
#include "components/translator/functions/testing/example_runner.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;
namespace ft = tarnwick::translator::functions::testing;
using shared::LanguageEnum;

// Both input files, the marks table and the acceptance corpus, are found from this root. It has to
// stay defined above kCorpusRegistered: namespace-scope objects of one source file are initialized
// in order of definition, and register_corpus() already reads it at that point.
const fs::path kRoot = fs::path(TW_BENCH_DATA_DIR) / "..";

// The static local runs the loading on the first call only. Each benchmark calls this ahead of its
// timing loop, so the cost of loading stays out of the figures.
void load_engine() {
  static const bool loaded = [] {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
    return true;
  }();
  (void)loaded;
}

// One translation as `corvex translate` asks for it; false when refused.
bool translate(const std::string &text, LanguageEnum language) {
  // The reset comes before the user is set, so that each translation starts from the same context
  // whatever the previous one left behind.
  shared::reset_context_vars();
  shared::set_user_context(shared::Value(shared::Bravik::local()));
  orchestrator::RequestArgs args;
  args.query = text;
  args.language = language;
  args.reference = "default";
  bool ok = true;
  try {
    benchmark::DoNotOptimize(orchestrator::query_tw_helper(args));
  } catch (const std::exception &) {
    // A refusal ends here rather than leaving the function, so the reset below runs on both paths
    // and one refused text does not stop a pass over many.
    ok = false;
  }
  shared::reset_context_vars();
  return ok;
}

void BM_ExampleRunner(benchmark::State &state) {
  load_engine();
  const auto examples = ft::documented_examples();
  const auto marks = ft::read_marks((kRoot / "tests" / "function_examples" / "marks.tsv").string());
  for (auto _ : state) benchmark::DoNotOptimize(ft::run_examples(examples, marks).passed);
  state.counters["examples"] = static_cast<double>(examples.size());
}
// One iteration is already a pass over every example, so the count is fixed at 1 instead of being
// searched for by the library.
BENCHMARK(BM_ExampleRunner)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ExampleTranslation(benchmark::State &state) {
  load_engine();
  const auto examples = ft::documented_examples();
  std::vector<double> micros;
  for (auto _ : state) {
    // Samples are dropped at the start of a pass, so the counters below describe the last pass
    // alone.
    micros.clear();
    for (const auto &e : examples) {
      const auto start = std::chrono::steady_clock::now();
      // The documented call is made into a whole statement by placing it in a SELECT list. The
      // result of translate() is not looked at, so the time of a refused example is also among the
      // samples.
      translate("SELECT " + e.call + " AS result", LanguageEnum::DUCKDB);
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  // Takes the middle of the sorted samples, without averaging: five samples give index 2, the true
  // middle, and four also give index 2, the upper of the two middle ones. With no samples the
  // counter is 0.
  state.counters["median_us"] = micros.empty() ? 0 : micros[micros.size() / 2];
  state.counters["examples"] = static_cast<double>(micros.size());
}
BENCHMARK(BM_ExampleTranslation)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Registers one benchmark per query and dialect, so 10 queries would give 40. The corpus is read
// as a whole first; text that is not valid JSON, an empty one included, makes the parse throw.
void register_corpus() {
  std::ifstream in(kRoot / "tests" / "acceptance" / "corpus.json");
  std::stringstream s;
  s << in.rdbuf();
  const auto corpus = nlohmann::json::parse(s.str());
  for (const auto &q : corpus.at("queries"))
    for (LanguageEnum l : {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY, LanguageEnum::DATAFUSION}) {
      const std::string text = q.at("query");
      benchmark::RegisterBenchmark(("BM_CorpusQuery/" + q.at("name").get<std::string>() + "/" +
                                    std::string(shared::enum_name(l)))
                                       .c_str(),
                                   [text, l](benchmark::State &state) {
                                     // The engine is loaded when the benchmark runs, not while it
                                     // is being registered. The lambda holds its own copies of the
                                     // text and the dialect, because the loop variables are gone
                                     // by then.
                                     load_engine();
                                     for (auto _ : state) benchmark::DoNotOptimize(translate(text, l));
                                   })
          ->Unit(benchmark::kMicrosecond);
    }
}
// The comma expression exists for its side effect: initializing this constant is what registers
// the corpus, before main() starts and so before the library picks the benchmarks to run.
const bool kCorpusRegistered = (register_corpus(), true);

}  // namespace
