// Requests of many statements through the request entry, as the CLI makes
// them (the SQL texts read back from the response): each statement should
// cost the same however many the text holds.
//   select_one/N     SELECT 1; SELECT 1; ... (N statements)
//   named_select/N   SELECT f0 := 0; SELECT f1 := 1; ... (N statements)
//   select_as_sql/N  SELECT 0 AS V0; SELECT 1 AS V1; ... read only for its SQL
//                    texts, as `corvex translate` reads it
// The complexity fit over 1k..8k statements should read O(N).
//
// Measured (`corvex translate -f` of N statements `SELECT i AS Vi`, wall
// time on a loaded machine, peak RSS; instructions by callgrind over the
// whole process), before -> after the walks over the whole set were done
// once per map the request's base lends (lent_walks.h) and the extracted
// values stopped moving once per statement:
//   1,000:  2,428 M -> 681 M instructions,
//           0.47 s -> 0.24 s, 57 MB -> 57 MB
//   4,000:  6.0 s -> 1.3 s, 173 MB -> 172 MB
//  16,000:  89 s -> 6.3 s, 1.34 GB -> 1.35 GB
//   select_one/1000: 2,458 M -> 624 M instructions per request (cgcount.sh).
// Then each statement's room of collected texts stopped keeping a table as
// long as all the request's texts before it (collect.cpp, FieldRoom):
//   4,000:  1.3 s -> 1.0 s, 172 MB -> 172 MB
//   8,000:  4.4 s -> 1.7 s, 436 MB -> 323 MB
//  16,000:  6.6 s -> 4.2 s, 1.35 GB -> 624 MB (about 39 KB per statement
//           now at every size)
// Then a request read only for its SQL stopped filing, in the namespace each
// statement is written in, the phase reports no reader of its SQL opens
// (the statement's feature set, plans and render state, kept for every
// statement until the request answered), the statements kept the table of
// records the base lends while their own sets go, the feature dictionaries
// went before the planning and the parse actions went statement by
// statement (same machine, more loaded: the base measured again beside):
//   4,000:  3.9 s -> 2.3 s, 172 MB -> 81 MB; 2,632 M -> 1,830 M instructions
//  16,000: 16.4 s -> 10.1 s, 624 MB -> 255 MB
//  45,000 (1 MB of text): 46.9 s -> 27.3 s, 1.71 GB -> 674 MB; the peak is
//           now the extraction of all the statements (about 15 KB each: the
//           parse records, the filled feature dictionaries and their room),
//           the planning loop holds about 7 KB each.
//   select_as_sql/1000: 435 M instructions per request (cgcount.sh; the
//           same text through the full record: 639 M before).
#include <benchmark/benchmark.h>

#include <string>

#include "request_runner.h"

namespace {

using namespace tarnwick;

size_t run(const std::string &text, bool sql_only = false) {
  return orchestrator::response_sql_texts(bench::run_request(text, std::nullopt, sql_only)).size();
}

using bench::setup_once;

std::string select_one_text(int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i) text += i ? "; SELECT 1" : "SELECT 1";
  return text;
}

std::string named_select_text(int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i)
    text += (i ? "; SELECT f" : "SELECT f") + std::to_string(i) + " := " + std::to_string(i);
  return text;
}

// Times the request of `text`, whose statements are N = state.range(0),
// after one request that checks it gives one SQL text per statement.
void time_statements(benchmark::State &state, const std::string &text, bool sql_only = false) {
  setup_once();
  if (run(text, sql_only) != static_cast<size_t>(state.range(0)))
    state.SkipWithError("one SQL text per statement expected");
  for (auto _ : state) benchmark::DoNotOptimize(run(text, sql_only));
  state.SetComplexityN(state.range(0));
}

void BM_SelectOne(benchmark::State &state) { time_statements(state, select_one_text(state.range(0))); }
BENCHMARK(BM_SelectOne)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_NamedSelect(benchmark::State &state) { time_statements(state, named_select_text(state.range(0))); }
BENCHMARK(BM_NamedSelect)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

std::string select_as_text(int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i) text += (i ? "; SELECT " : "SELECT ") + std::to_string(i) + " AS V" + std::to_string(i);
  return text;
}

void BM_SelectAsSql(benchmark::State &state) { time_statements(state, select_as_text(state.range(0)), true); }
BENCHMARK(BM_SelectAsSql)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
