// The translation pipeline's own cost per translation: the output entries,
// the reference stack and the dispatch of the rewrite chain, with
// pass-through doubles for the planning operations, the sixteen rewrites and
// the writer. Sets of 1,000 and 10,000 typed features (100 selected), with
// every tenth a bound value or none bound (the chain alone, without the
// typed inputs summary), outside debug mode (entries hold the live set) and
// inside it (each set entry holds a clone of the set). The request context
// is reset once per translation, inside the timing.
#include <benchmark/benchmark.h>

#include "components/orchestrator/services.h"
#include "components/translator/fetch.h"
#include "datamodel/types/type_parser.h"
#include "shared/context_vars.h"

using namespace tarnwick;
using datamodel::LocalFeatures;

namespace {

const char *const kPassThrough[] = {
    "compute_features_per_layer",        "refresh",
    "prepare_query",                     "audit",
    "rewrite_eval_const",                "rewrite_element_at_key_or_keys",
    "rewrite_external_table",            "rewrite_bind_columns",
    "rewrite_function_external",         "rewrite_related",
    "rewrite_prepared_statements",       "rewrite_macros",
    "rewrite_udfs",                      "rewrite_variants",
    "rewrite_features_agg_full_table",   "rewrite_features_extend",
    "rewrite_features_transform_u",      "rewrite_features_array_merge_join",
    "rewrite_features_tables",
};

void setup_once() {
  static bool done = [] {
    orchestrator::register_engine_components();
    for (const char *op : kPassThrough)
      datamodel::register_local_features_operation(op, [](LocalFeatures &, const shared::CallArgs &) { return shared::Value(); });
    return true;
  }();
  (void)done;
}

datamodel::LocalFeaturesPtr typed_set(int n, bool bound) {
  auto lf = std::make_shared<LocalFeatures>();
  datamodel::TypePtr bigint = datamodel::deserialize_type("BIGINT");
  for (int i = 0; i < n; ++i) {
    auto f = std::make_shared<datamodel::Feature>();
    f->name = "f" + std::to_string(i);
    f->function = bound && i % 10 == 0 ? "BIND_VALUE" : "INPUT";
    f->feature_type = bigint;
    lf->set(f->name, f);
  }
  return lf;
}

void BM_FetchSqlQuery(benchmark::State &state) {
  setup_once();
  const int n = static_cast<int>(state.range(0));
  const bool debug = state.range(1) != 0;
  const bool bound = state.range(2) != 0;
  orchestrator::ServicesOverride writer;
  writer->create_query.bind([](const datamodel::QueryAttributes &, const datamodel::LocalFeaturesPtr &,
                               const std::vector<std::string> &, shared::LanguageEnum, const std::vector<std::string> &,
                               bool, const std::optional<std::string> &) { return std::string("SELECT 1"); });
  auto lf = typed_set(n, bound);
  auto qa = datamodel::QueryAttributes::create();
  std::vector<std::string> select;
  for (int i = 0; i < 100; ++i) select.push_back("f" + std::to_string(i * (n / 100)));
  qa->select = datamodel::feature_names_to_expr(select);
  for (auto _ : state) {
    shared::reset_context_vars();
    shared::DebugModeScope scope(debug);
    auto out = translator::fetch_sql_query(qa, lf, std::nullopt, shared::LanguageEnum::DUCKDB, std::nullopt, false, "q");
    benchmark::DoNotOptimize(out);
  }
  state.counters["features"] = n;
}

}  // namespace

BENCHMARK(BM_FetchSqlQuery)
    ->ArgNames({"features", "debug", "bound"})
    ->Args({1000, 0, 1})
    ->Args({10000, 0, 1})
    ->Args({1000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({1000, 1, 1})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMicrosecond);
