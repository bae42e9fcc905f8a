// Cost of hostile-shaped texts through the whole request: one array of many
// items (parse to actions), @literal tokens nested in one another (refused
// by the pre-processor's budget past a depth), and a chain of features each
// reading the previous one (translated to DuckDB SQL). "peak_bytes" is the
// most heap one iteration held at once above what was live before it,
// "bytes_per_item" that divided by the number of array items.
//
// BM_ArrayItems, release build, one iteration (CPU time on a shared, loaded
// machine: the two are within noise of each other):
//
//   items     before: ms  bytes/item  peak       after: ms  bytes/item  peak
//   10,000          181       5,866    58.7 MB         192       3,887    38.9 MB
//   100,000       1,658       5,526   552.6 MB       1,634       3,758   375.8 MB
//
// Per item of ARRAY[0,1,...] the parse's peak holds the literal's entry in
// the listener's store, which the statement's feature list takes as it is
// (about 930 bytes: a map of 12 keys), the recognizer's own tree and tokens
// (about 1,350), the node table (about 550: eight nodes per item), the node
// objects the walk holds under the list (about 290) and the store's index
// by node (about 350). Before, the feature list copied every entry (about
// 900 more), an entry was regrown key by key to twice its size, and the node
// table kept an id string per node and an address table of two to four
// slots per node.
//
// The 1 MB text of 500,000 items through corvex (peak resident set): parse
// 2.58 GB -> 2.07 GB, translate 2.61 GB -> 2.41 GB, each output the same
// byte for byte.
//
// Later, token-accessor tests answered from the node's leaves, a list read
// for a test kept for the read after it, node keys digested from a buffer
// and node ids written on first use (callgrind, whole `corvex parse`, same
// output): 20,000 items 1,668.6 M -> 1,595.7 M instructions (-4.4%), a
// SELECT of 1,000 aggregate features 963.8 M -> 937.9 M (-2.7%). The 1 MB
// text: parse 13.3 s -> 12.2 s, translate 18.1 s -> 17.1 s, peak resident
// set unchanged (2.04 GB). BM_ArrayItems/500000: 9.7 s, 3,739 bytes per
// item; BM_ArrayItemsTranslated/500000: 14.5 s, 3,956 bytes per item.
//
// Later, the walk made a node's children one at a time and held each only
// while it was walked (a list's item nodes no longer lived until the list
// was left), node slots became plain pointers, the statement's properties
// map was shared by its feature values, and a decision with a DFA start
// state was predicted without the runtime's per-call closure and lock.
// callgrind, `corvex parse` of 50,000 items: parse_actions 2,972 M -> 2,585 M
// instructions (59.4 k -> 51.7 k per item; the recognizer's parse 27.0 k ->
// 20.3 k, the walk 25.1 k -> 24.0 k). BM_ArrayItems/500000: 3,749 -> 3,437
// bytes per item; BM_ArrayItemsTranslated/500000: 3,947 -> 3,735 bytes per
// item (wall times within the noise of a shared machine). A node's class
// kept as a number (the node table's row 40 -> 24 bytes): BM_ArrayItems/
// 500000 3,437 -> 3,309 bytes per item.
//
// Later, a long list of plain literals was read by the recognizer as its
// first item alone (the text after it blank up to the closing bracket), the
// other items registered from the text when the listener leaves that item,
// and `corvex parse` wrote its JSON record by record. BM_ArrayItems/500000:
// 9.7 s -> 2.1 s, 3,309 -> 1,297 bytes per item; BM_ArrayItemsTranslated/
// 500000: 14.5 s -> 10.2 s, 3,735 -> 3,733 bytes per item (the translation
// keeps one feature per item). The 1 MB text through corvex: parse 11.6 s
// and 1.91 GB -> 2.4 s and 681 MB, translate 16.3 s -> 9.0 s (1.91 GB), the
// output the same byte for byte. callgrind, whole `corvex parse` of 20,000
// items: 1,324.4 M -> 551.8 M instructions (parse_actions 52.1 k -> 13.7 k
// per item).
//
// Later, the store stopped taking a long list's items: the feature list
// holds a deferred map per item over one table of the run's records (the
// shared keys and values once, per item its text span, position and key),
// made into the item's entries only when something reads them; `corvex
// parse` writes such maps from the table, and its plain values without the
// JSON writer; the keys' digests skip the provider's look-ups. Release
// build, both builds in one run on a loaded machine: BM_ArrayItems/500000
// 1,297 -> 198 bytes per item (2.17 s -> 0.42 s); BM_ArrayItemsTranslated/
// 500000 3,733 -> 3,657 bytes per item (10.5 s -> 9.6 s). The 1 MB texts
// through `corvex parse` (wall, peak resident set): 500,000 integers 3.68 s
// and 681 MB -> 1.37 s and 116 MB; 250,000 decimals 1.81 s and 348 MB ->
// 0.49 s and 71 MB; 190,000 strings 1.49 s and 282 MB -> 0.53 s and 59 MB;
// `corvex translate` of the integers 10.3 s and 1.91 GB -> 9.6 s and
// 1.87 GB (the translation reads every item). Each output the same byte for
// byte. callgrind, whole `corvex parse` of 50,000 integers: 1,296.5 M ->
// 701.2 M instructions (parse_actions 13.7 k -> 5.4 k per item, of which the
// item keys' digests 4.1 k -> 3.0 k; the JSON 10.8 k -> 7.8 k).
//
// Later, FORMAT's check of what the records hold read each record once, in
// one pass over its entries, a compact record through a spare list of
// entries (no map made for it), into hashed key sets; and the check was made
// once for the layout instead of twice. BM_ArrayItemsFormatted/500000
// (release, one iteration): 14.6 s and 1,992 bytes per item -> 3.0 s and
// 1,160. The 1 MB text through `corvex format`: 18.3 s and 1.68 GB ->
// 4.2 s and 632 MB, the output the same byte for byte.
//
// Later, extraction stopped making its two host lookups (parse id -> name,
// parse id -> expression) as maps: they are deferred over the typed
// lookups, made only when read as maps, and the request's own readers look
// ids up in the typed ones. A long list's items that read alike share one
// literal expression (a scalar literal is never changed in place), and the
// items' names and expressions are held apart from the tables (names as
// runs of the list's records, made again from the keys; expressions in the
// items' order) once the features are built. Release build, one
// iteration: BM_ArrayItemsTranslated/500000 peak 340.9 MB -> 206.7 MB
// (682 -> 413 bytes per item); BM_ArrayItemsFormatted/500000 355.2 MB ->
// 313.0 MB (FORMAT's check still reads the names as a map, which makes it).
// The 1 MB text through corvex (peak resident set): translate 367,728 KB ->
// 227,284 KB, format 364,836 KB -> 224,272 KB, each output the same byte
// for byte.
//
// Later, FORMAT looked the ids of its checks and of its literal WHERE and
// ORDER BY entries up in the typed lookups too (before, one look-up made
// the host map of names, an entry per list item, and one the map of
// expressions), its check kept the WITH and FOR keys and the literals' keys
// packed (no text per item), the layout made room for a long list's text
// at once, and the answer went to its row and SQL without copies. Release
// build, one iteration: BM_ArrayItemsFormatted/500000 peak 304.9 MB ->
// 228.8 MB (610 -> 458 bytes per item), /10000 7.51 MB -> 5.74 MB
// (BM_ArrayItemsTranslated unchanged). The 1 MB text through `corvex
// format` (widths 80 and 30 alike): peak resident set 260,308 KB ->
// 212,340 KB, about 1.3 s -> 1.1 s user time; callgrind, whole command:
// 6,900.2 M -> 6,406.1 M instructions (FORMAT's check 1,995.8 M ->
// 1,505.5 M). Both peaks now fall in the feature extraction, with the
// parse's records alive. Each output the same byte for byte.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <spdlog/common.h>
#include <string>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "workloads.h"

// Every allocation of the program goes through here, its usable size
// counted (the benchmark runs on one thread).
namespace {
size_t live_bytes = 0;
size_t peak_bytes = 0;
}  // namespace

void *operator new(size_t n) {
  void *p = std::malloc(n != 0 ? n : 1);
  if (!p) throw std::bad_alloc();
  live_bytes += malloc_usable_size(p);
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  return p;
}
void operator delete(void *p) noexcept {
  if (p) live_bytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void *p, size_t) noexcept { operator delete(p); }

namespace {

using namespace tarnwick;

void ready() {
  static const bool done = [] {
    datamodel::initialize_datamodel();
    orchestrator::register_engine_components();
    shared::log::set_level(spdlog::level::off);
    return true;
  }();
  (void)done;
}

// Runs `body` per iteration and reports the peak heap above the start.
template <class F>
void measured(benchmark::State &state, F body, double items = 0) {
  size_t peak = 0;
  for (auto _ : state) {
    const size_t base = live_bytes;
    peak_bytes = live_bytes;
    body();
    peak = std::max(peak, peak_bytes - base);
  }
  state.counters["peak_bytes"] = static_cast<double>(peak);
  if (items > 0) state.counters["bytes_per_item"] = static_cast<double>(peak) / items;
}

void request(const std::string &text) {
  shared::reset_context_vars();
  shared::set_user_context(shared::Value(shared::Bravik::local()));
  orchestrator::RequestArgs args;
  args.query = text;
  args.language = shared::LanguageEnum::DUCKDB;
  args.reference = "default";
  try {
    benchmark::DoNotOptimize(orchestrator::query_tw_helper(args));
  } catch (const shared::CodedException &) {
    // A refusal is the expected answer of the hostile shapes.
  }
  shared::reset_context_vars();
}

// The parse of one array of `n` items, each written by `item(i)`.
template <class Item>
void parse_array(benchmark::State &state, Item item) {
  const int64_t n = state.range(0);
  std::string text = "SELECT A FOR A := ARRAY[";
  for (int64_t i = 0; i < n; ++i) text += (i ? "," : "") + item(i);
  text += "]";
  measured(state, [&] {
    benchmark::DoNotOptimize(parser::selvane::parse_actions(text, parser::ParserOpts{}));
  }, static_cast<double>(n));
}

void BM_ArrayItems(benchmark::State &state) {
  parse_array(state, [](int64_t i) { return std::to_string(i % 10); });
}
// 500,000 items make a text of 1 MB.
BENCHMARK(BM_ArrayItems)->Arg(10'000)->Arg(100'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1 MB texts of decimals ("4.2") and of short strings ("'abc'").
void BM_ArrayDecimalItems(benchmark::State &state) {
  parse_array(state, [](int64_t i) { return std::to_string(i % 10) + "." + std::to_string(i / 10 % 10); });
}
BENCHMARK(BM_ArrayDecimalItems)->Arg(250'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ArrayStringItems(benchmark::State &state) {
  parse_array(state, [](int64_t i) { return "'" + std::string(1, "ab"[i % 2]) + std::string(i % 3, 'c') + "'"; });
}
BENCHMARK(BM_ArrayStringItems)->Arg(190'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A request of the array of BM_ArrayItems, the statement written after
// `prefix`.
void array_request(benchmark::State &state, const std::string &prefix) {
  ready();
  const int64_t n = state.range(0);
  std::string text = prefix + "SELECT A FOR A := ARRAY[";
  for (int64_t i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i % 10);
  text += "]";
  measured(state, [&] { request(text); }, static_cast<double>(n));
}

// The same texts through the whole request, to DuckDB SQL.
void BM_ArrayItemsTranslated(benchmark::State &state) { array_request(state, ""); }
BENCHMARK(BM_ArrayItemsTranslated)->Arg(10'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same texts laid out again by a FORMAT request.
void BM_ArrayItemsFormatted(benchmark::State &state) { array_request(state, "FORMAT "); }
BENCHMARK(BM_ArrayItemsFormatted)->Arg(10'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The parse of the translation workload of N aggregated features (as
// bench/translate_workloads_benchmark.cpp writes it): "bytes_per_item" is the
// parse's peak per feature, "held_per_item" what its action list keeps per
// feature once the parse is over. One parse of the same text runs first, so
// that what a thread keeps for its later parses (spare lists, key caches),
// bounded and made once, is not counted as held by the action list.
void BM_FeaturesParsed(benchmark::State &state) {
  const int64_t n = state.range(0);
  const std::string text = tarnwick::bench::features_text(n);
  benchmark::DoNotOptimize(parser::selvane::parse_actions(text, parser::ParserOpts{}));
  size_t held = 0;
  measured(state, [&] {
    const size_t base = live_bytes;
    auto parsed = parser::selvane::parse_actions(text, parser::ParserOpts{});
    held = live_bytes - base;
    benchmark::DoNotOptimize(parsed);
  }, static_cast<double>(n));
  state.counters["held_per_item"] = static_cast<double>(held) / static_cast<double>(n);
}
// 12,500 features make a text of about 1 MB.
BENCHMARK(BM_FeaturesParsed)->Arg(1'000)->Arg(10'000)->Arg(12'500)->Unit(benchmark::kMillisecond)->Iterations(1);

// Two other shapes of a 1 MB request: 45,000 statements `SELECT i AS Vi`
// joined by ';', and one SELECT of 62,000 features `Fi := i`.
void BM_StatementsTranslated(benchmark::State &state) {
  ready();
  const int64_t n = state.range(0);
  std::string text;
  for (int64_t i = 0; i < n; ++i) text += (i ? ";SELECT " : "SELECT ") + std::to_string(i) + " AS V" + std::to_string(i);
  measured(state, [&] { request(text); }, static_cast<double>(n));
}
BENCHMARK(BM_StatementsTranslated)->Arg(4'000)->Arg(45'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrivialFeaturesTranslated(benchmark::State &state) {
  ready();
  const int64_t n = state.range(0);
  std::string text = "SELECT ";
  for (int64_t i = 0; i < n; ++i) text += (i ? ", F" : "F") + std::to_string(i) + " := " + std::to_string(i);
  measured(state, [&] { request(text); }, static_cast<double>(n));
}
BENCHMARK(BM_TrivialFeaturesTranslated)->Arg(6'000)->Arg(62'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NestedLiteral(benchmark::State &state) {
  ready();
  std::string inner = "n";
  for (int64_t i = 0; i < state.range(0); ++i) inner = "@literal(" + inner + ")";
  const std::string text = "CONST n := 1 SELECT " + inner + " AS X";
  measured(state, [&] { request(text); });
}
BENCHMARK(BM_NestedLiteral)->Arg(2)->Arg(10)->Arg(22)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FeatureChain(benchmark::State &state) {
  ready();
  const int64_t n = state.range(0);
  std::string text = "SELECT F" + std::to_string(n) + " FOR X := INPUT(BIGINT), F1 := X + 1";
  for (int64_t i = 2; i <= n; ++i) text += ", F" + std::to_string(i) + " := F" + std::to_string(i - 1) + " + 1";
  text += ", X := BIND_VALUE(1)";
  measured(state, [&] { request(text); });
}
BENCHMARK(BM_FeatureChain)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
