// Parse-to-store time of the listener over the recognizer's own tree: a
// SELECT list of N expression items (operators, predicates, CASE, calls,
// casts of nested types), parsed and walked; and the walk alone.
// Figures (callgrind, instructions per warm request of
// bench_translate_workloads, before -> after the walk read the tree's rows
// in place and counted children by number): BM_Reference 4.93 M -> 4.90 M,
// BM_Features/1000 402.4 M -> 399.0 M (the walk 74.7 M -> 71.3 M),
// BM_Features/10000 4452.8 M -> 4419.3 M.
#include <benchmark/benchmark.h>

#include <string>

#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/parser_host.h"
#include "components/parser/utils.h"

namespace {

using namespace tarnwick;

std::string select_of(int items) {
  std::string text = "SELECT ";
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    if (i) text += ", ";
    text += "CASE WHEN a" + n + " + 1 > b" + n + " * 2 THEN f(c" + n + ", 'x').g(d" + n +
            ") ELSE ARRAY(1, 2) END AS x" + n + ", e" + n + " IS NULL::ARRAY<ROW<a BIGINT, b VARCHAR>> AS y" + n;
  }
  return text + " WHERE z BETWEEN 1 AND 5";
}

void BM_ParseQueryHost(benchmark::State &state) {
  const std::string text = select_of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parser::parse_query(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseQueryHost)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ListenerWalkOnly(benchmark::State &state) {
  const std::string text = parser::clean_query(select_of(static_cast<int>(state.range(0))));
  parser::HostParse parsed = parser::parse_host_tree(text);
  for (auto _ : state) {
    auto store = std::make_shared<parser::GlobalListenerState>(parser::lorvask_default_contexts());
    parser::Lorvask listener(store, nullptr);
    parser::walk(listener, parsed.tree->root(), true);
    benchmark::DoNotOptimize(store->values());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListenerWalkOnly)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
