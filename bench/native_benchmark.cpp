// Cost of one native parse end to end (lexing, parsing, conversion into
// records) for statements of growing size, and of the conversion alone
// relative to it via a wide SELECT list.
#include <benchmark/benchmark.h>

#include <string>

#include "native/ast/ast_builder.h"

namespace {

// Builds one SELECT whose list has `items` entries with distinct names, so the text grows with the
// argument while the FROM and WHERE part stays fixed. For items = 2 it gives "SELECT F0 + 0 AS G0,
// F1 + 1 AS G1 FROM T WHERE A > 1".
std::string select_list(int items) {
  std::string text = "SELECT ";
  for (int i = 0; i < items; ++i) {
    if (i > 0) text += ", ";
    text += "F" + std::to_string(i) + " + " + std::to_string(i) + " AS G" + std::to_string(i);
  }
  return text + " FROM T WHERE A > 1";
}

// Each definition ends in ";\n", so the result is a run of separate statements, which is why its
// benchmark names the "multiStatement" rule when parsing.
std::string feature_definitions(int features) {
  std::string text;
  for (int i = 0; i < features; ++i) {
    text += "CREATE FEATURE F" + std::to_string(i) + " AS CASE WHEN A > " + std::to_string(i) +
            " THEN COALESCE(B, C) ELSE SUM(D) OVER (PARTITION BY E ORDER BY G) END;\n";
  }
  return text;
}

void BM_ParseSelectList(benchmark::State &state) {
  const std::string text = select_list(static_cast<int>(state.range(0)));
  // Built once outside the loop, so its construction is not timed and every iteration parses with
  // the same builder.
  tarnwick::native::ASTBuilder builder;
  size_t nodes = 0;
  for (auto _ : state) {
    auto result = builder.parse(text);
    // Overwritten, not summed: the counter reports the node count of a single parse, whatever the
    // number of iterations.
    nodes = result.nodes.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSelectList)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ParseFeatureDefinitions(benchmark::State &state) {
  const std::string text = feature_definitions(static_cast<int>(state.range(0)));
  tarnwick::native::ASTBuilder builder;
  for (auto _ : state) {
    auto result = builder.parse(text, "multiStatement");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFeatureDefinitions)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
