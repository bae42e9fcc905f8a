// The statement actions' costs:
//   StaticTable       a static result table of 1,000 rows of 10 columns, DuckDB
//   SelectAction      the SELECT action per request, with the translation's
//                     collaborators (hub operations and the query writer) as
//                     pass-through doubles: the action and the pipeline's
//                     own bookkeeping
//   TranslateReadme   the README's query, Corvex text in, DuckDB SQL out,
//                     through the request entry in a warm process
//   Parse/Translate   generated queries selecting 1, 100, 1,000 and 10,000
//                     features over an inline source, as a chain (each
//                     feature reads the one before) or a wide layer (each
//                     reads the input): the parse alone, and the whole
//                     translation with where its time goes (exclusive time of
//                     feature extraction, planning, rewrites, inference and
//                     writing, in ms per request; "rest" is the entry, the
//                     parse and the action)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "components/actions/select_features.h"
#include "components/actions/static_data.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/functions/library.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/json_writer.h"

using namespace tarnwick;
using shared::Value;

namespace {

using Clock = std::chrono::steady_clock;

const char *const kReadmeQuery =
    "SELECT K, SUM(V) GROUP BY K AS TOTAL FOR K := INPUT(VARCHAR), V := INPUT(BIGINT), "
    "BIND_VALUES(ARRAY[ROW('a', 1), ROW('b', 2), ROW('a', 3)]) AS (K, V) ORDER BY K";

// Where a translation's time goes: exclusive time per stage, kept by
// wrappers around the hub operations and the slots (single-threaded use).
struct Stages {
  std::map<std::string, double> seconds;
  std::vector<std::string> stack{"rest"};
  Clock::time_point mark = Clock::now();
  void enter(const std::string &stage) {
    const auto now = Clock::now();
    seconds[stack.back()] += std::chrono::duration<double>(now - mark).count();
    stack.push_back(stage);
    mark = now;
  }
  void leave() {
    const auto now = Clock::now();
    seconds[stack.back()] += std::chrono::duration<double>(now - mark).count();
    stack.pop_back();
    mark = now;
  }
  struct Guard {
    Stages &s;
    Guard(Stages &st, const std::string &stage) : s(st) { s.enter(stage); }
    ~Guard() { s.leave(); }
  };
};
Stages g_stages;

std::string stage_of(const std::string &op) {
  if (op.starts_with("rewrite")) return "rewrites";
  if (op.find("infer") != std::string::npos || op.find("attributes") != std::string::npos ||
      op == "compute_local_features_base")
    return "inference";
  return "planning";
}

// Rewrites that no component registers stand in as pass-throughs, as in the
// end-to-end tests; every operation is wrapped to keep its stage's time.
void setup_once() {
  static bool done = [] {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
    for (const std::string &op : datamodel::local_features_operation_names()) {
      datamodel::LocalFeaturesOperation fn = datamodel::registered_local_features_operation(op);
      if (!fn) {
        if (!op.starts_with("rewrite")) continue;
        fn = [](datamodel::LocalFeatures &, const shared::CallArgs &) { return Value(); };
      }
      const std::string stage = stage_of(op);
      datamodel::register_local_features_operation(op, [fn, stage](datamodel::LocalFeatures &lf, const shared::CallArgs &a) {
        Stages::Guard g(g_stages, stage);
        return fn(lf, a);
      });
    }
    orchestrator::EngineServices &t = orchestrator::registration_table();
    auto extraction = t.get_feature_details_from_antlr_actions;
    t.get_feature_details_from_antlr_actions.bind([extraction](const parser::AntlrActions &a, const Value &g, bool s) {
      Stages::Guard guard(g_stages, "extraction");
      return extraction(a, g, s);
    });
    auto writer = t.create_query;
    t.create_query.bind([writer](const datamodel::QueryAttributes &qa, const datamodel::LocalFeaturesPtr &lf,
                                 const std::vector<std::string> &na, shared::LanguageEnum l,
                                 const std::vector<std::string> &o, bool d, const std::optional<std::string> &r) {
      Stages::Guard guard(g_stages, "writing");
      return writer(qa, lf, na, l, o, d, r);
    });
    if (!t.wenvold.bound()) t.wenvold.bind([](const orchestrator::StatementActionArgs &) {});
    if (!t.show_entities.bound()) t.show_entities.bind([](const orchestrator::StatementActionArgs &) {});
    return true;
  }();
  (void)done;
}

std::string generated_query(int n, bool chain) {
  std::string select = "SELECT ";
  std::string defs;
  for (int i = 1; i <= n; ++i) {
    const std::string name = "F" + std::to_string(i);
    select += (i > 1 ? ", " : "") + name;
    const std::string from = chain && i > 1 ? "F" + std::to_string(i - 1) : "X";
    defs += ", " + name + " := " + from + " + " + std::to_string(i % 7 + 1);
  }
  return select + " FOR X := INPUT(BIGINT), BIND_VALUES(ARRAY[1, 2, 3]) AS (X)" + defs;
}

Value translate(const std::string &text) {
  shared::reset_context_vars();
  shared::set_user_context(Value(shared::Bravik::local()));
  orchestrator::RequestArgs args;
  args.query = text;
  args.reference = "default";
  return orchestrator::query_tw_helper(args);
}

void report_stages(benchmark::State &state) {
  const double n = static_cast<double>(state.iterations());
  for (const auto &[stage, s] : g_stages.seconds) state.counters[stage + "_ms"] = s * 1e3 / n;
}

void BM_StaticTable(benchmark::State &state) {
  shared::ValueList rows;
  for (int r = 0; r < 1000; ++r) {
    shared::ValueMap row;
    for (int c = 0; c < 10; ++c) row.set("COL_" + std::to_string(c), Value("v'" + std::to_string(r * 10 + c)));
    rows.push_back(Value(std::move(row)));
  }
  const Value data(std::move(rows));
  for (auto _ : state) {
    std::string sql = actions::generate_query_sql_to_return_static_data(data, Value(), shared::LanguageEnum::DUCKDB);
    benchmark::DoNotOptimize(sql);
  }
}
BENCHMARK(BM_StaticTable)->Unit(benchmark::kMillisecond);

void BM_SelectAction(benchmark::State &state) {
  setup_once();
  const std::string text = kReadmeQuery;
  auto parsed = parser::selvane::parse_actions(text, {});
  auto actions = std::make_shared<const parser::AntlrActions>(parsed.unwrap());
  orchestrator::ServicesOverride o;
  auto details = o->get_feature_details_from_antlr_actions(*actions, Value::map(), false);
  std::vector<std::pair<std::string, datamodel::LocalFeaturesOperation>> saved;
  for (const std::string &op : datamodel::local_features_operation_names()) {
    saved.emplace_back(op, datamodel::registered_local_features_operation(op));
    datamodel::register_local_features_operation(op, [](datamodel::LocalFeatures &, const shared::CallArgs &) {
      return Value();
    });
  }
  o->create_query.bind([](const datamodel::QueryAttributes &, const datamodel::LocalFeaturesPtr &,
                          const std::vector<std::string> &, shared::LanguageEnum, const std::vector<std::string> &,
                          bool, const std::optional<std::string> &) { return std::string("SELECT 1"); });
  orchestrator::StatementActionArgs args;
  args.actions = actions;
  args.feature_details = details;
  args.reference = "default";
  for (auto _ : state) {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    actions::select_features(args);
  }
  for (auto &[op, fn] : saved) {
    if (fn) datamodel::register_local_features_operation(op, fn);
    else datamodel::unregister_local_features_operation(op);
  }
}
BENCHMARK(BM_SelectAction)->Unit(benchmark::kMicrosecond);

void BM_TranslateReadme(benchmark::State &state) {
  setup_once();
  g_stages = Stages();
  for (auto _ : state) benchmark::DoNotOptimize(translate(kReadmeQuery));
  report_stages(state);
}
BENCHMARK(BM_TranslateReadme)->Unit(benchmark::kMicrosecond);

void BM_Parse(benchmark::State &state) {
  const std::string text = generated_query(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(parser::selvane::parse_actions(text, {}));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Parse)->ArgsProduct({{1, 100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Translate(benchmark::State &state) {
  setup_once();
  const std::string text = generated_query(static_cast<int>(state.range(0)), state.range(1) != 0);
  g_stages = Stages();
  for (auto _ : state) benchmark::DoNotOptimize(translate(text));
  report_stages(state);
}
BENCHMARK(BM_Translate)->ArgsProduct({{1, 100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

// With TW_TRANSLATE_DUMP=<file>, one more case writes the whole output
// record of the README query and of small generated selections to that
// file (the random suffixes of repeated entry names, the timestamps, run
// ids and times blanked), so that a speed change can be checked to leave
// every output byte as it was.
void BM_DumpOutputs(benchmark::State &state, std::string path) {
  setup_once();
  std::string all;
  const std::regex suffix("_[a-z0-9]{8}\"");
  const std::regex varying("\"(timestamp|execution_id|total_time_in_seconds)\": [^,\n]*");
  std::vector<std::string> texts{kReadmeQuery};
  for (int n : {1, 2, 5, 40})
    for (bool chain : {false, true}) texts.push_back(generated_query(n, chain));
  for (auto _ : state) {
    all.clear();
    for (const auto &t : texts) {
      const std::string json = shared::to_json(translate(t), shared::JsonStyle::Indented);
      all += std::regex_replace(std::regex_replace(json, suffix, "_XXXXXXXX\""), varying, "\"$1\": X") + "\n";
    }
  }
  std::ofstream(path) << all;
}
const bool kDumpRegistered = [] {
  if (const char *path = std::getenv("TW_TRANSLATE_DUMP"))
    benchmark::RegisterBenchmark("BM_DumpOutputs", BM_DumpOutputs, std::string(path))->Iterations(1);
  return true;
}();

}  // namespace
