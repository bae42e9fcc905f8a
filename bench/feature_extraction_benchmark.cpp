// Feature extraction of generated requests: one CREATE FEATURES statement
// selecting n computed features (each an identifier, a literal, a call and
// an AS name), for n = 1, 100, 1,000 and 10,000. The text is parsed once,
// outside the timing (the parse of the same texts is timed on its own, for
// scale); each iteration extracts from the parsed actions into a fresh
// request context.
// Figures (callgrind, instructions per warm request, translate workloads):
// one hash per OrderedMap insert, keys unpacked in place, identifiers
// taking their names, entity entries set once per change and the
// constants check filtered by name shape took the extraction of
// features/1000 from 85.4 M to 80.8 M; whole requests features/1000
// 402.4 M -> 397.6 M, reference 4.93 M -> 4.88 M, features/10000
// 4,339.9 M -> 4,400.1 M (code -7 M, glibc free and consolidation +38 M).
#include <benchmark/benchmark.h>

#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/absolute_names.h"
#include "components/translator/antlr/collect.h"
#include "components/translator/antlr/entry.h"
#include "components/translator/functions/library.h"
#include "shared/context_vars.h"

namespace {

std::string request_text(int64_t n) {
  std::string text = "CREATE FEATURES AS SELECT ";
  for (int64_t i = 0; i < n; ++i) text += (i ? ", " : "") + std::string("f") + std::to_string(i) + " + 1 AS a" + std::to_string(i);
  return text;
}

// Times the whole extraction of `text`, parsed once, into a fresh request
// context per iteration; `items` per iteration are counted.
void time_extraction(benchmark::State &state, const std::string &text, int64_t items) {
  tarnwick::datamodel::load_function_library();
  auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
  const auto &actions = parsed.unwrap();
  for (auto _ : state) {
    state.PauseTiming();
    tarnwick::shared::reset_context_vars();
    state.ResumeTiming();
    benchmark::DoNotOptimize(tarnwick::translator::antlr::get_feature_details_from_antlr_actions(
        actions, tarnwick::shared::Value::map(), false));
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_ExtractFeatures(benchmark::State &state) { time_extraction(state, request_text(state.range(0)), state.range(0)); }
BENCHMARK(BM_ExtractFeatures)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ParseRequest(benchmark::State &state) {
  const std::string text = request_text(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    tarnwick::shared::reset_context_vars();
    state.ResumeTiming();
    benchmark::DoNotOptimize(tarnwick::parser::selvane::parse_actions(text, {}));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseRequest)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The three stages apart (collection, namespace step, construction), on
// 1,000 and 10,000 features.
void BM_ExtractionStages(benchmark::State &state) {
  using namespace tarnwick::translator::antlr;
  tarnwick::datamodel::load_function_library();
  auto parsed = tarnwick::parser::selvane::parse_actions(request_text(state.range(1)), {});
  const auto &actions = parsed.unwrap();
  const int64_t stage = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    tarnwick::shared::reset_context_vars();
    tarnwick::shared::Value values(get_antlr_features_from_antlr_actions(actions.actions, tarnwick::shared::Value::map()));
    if (stage > 1) add_absolute_names_to_antlr_features(values);
    state.ResumeTiming();
    if (stage == 0) benchmark::DoNotOptimize(get_antlr_features_from_antlr_actions(actions.actions, tarnwick::shared::Value::map()));
    if (stage == 1) add_absolute_names_to_antlr_features(values);
    if (stage == 2) benchmark::DoNotOptimize(get_features_from_antlr_features(values, {}));
  }
}
BENCHMARK(BM_ExtractionStages)->ArgsProduct({{0, 1, 2}, {1000, 10000}})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Extraction of one feature that is a literal list of n integers
// (`SELECT X := ARRAY[1, 2, ...]`), whose items the parse hands over as
// records made on first read: the cost per item of the extraction alone.
void BM_ExtractLiteralList(benchmark::State &state) {
  std::string text = "SELECT X := ARRAY[";
  for (int64_t i = 0; i < state.range(0); ++i) text += (i ? "," : "") + std::to_string(i % 1000);
  text += "]";
  time_extraction(state, text, state.range(0));
}
BENCHMARK(BM_ExtractLiteralList)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
