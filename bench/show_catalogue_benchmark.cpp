// SHOW catalogue: the function catalogue built cold (cache emptied) and
// served warm, its load into DuckDB and one query over it, a fresh
// locked-down DuckDB alone (the floor under every such query), whole SHOW
// requests through the request entry (Request/<kind>/<cold>: kind 0 SHOW
// FUNCTIONS LIKE 'ARRAY%', 1 SHOW FUNCTIONS, 2 SHOW FUNCTION SIGNATURES,
// 3 SHOW FUNCTION TESTS; cold 1 empties the catalogue cache before each
// request), and the copy of a project's registry rows into the request's
// DuckDB for growing registries.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "components/actions/duckdb_queries.h"
#include "components/actions/show_rows.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "datamodel/expr_and_features/expr.h"
#include "components/translator/functions/library.h"
#include "datamodel/types/type_parser.h"
#include "shared/bravik.h"
#include "shared/cache.h"
#include "shared/context_vars.h"

namespace {

using namespace tarnwick;
using shared::Value;

void BM_ShowFunctionsCold(benchmark::State &state) {
  datamodel::load_function_library();
  for (auto _ : state) {
    shared::TtlCache::instance().clear();
    benchmark::DoNotOptimize(actions::cached_show_functions());
  }
}
BENCHMARK(BM_ShowFunctionsCold)->Unit(benchmark::kMillisecond);

void BM_ShowFunctionsWarm(benchmark::State &state) {
  datamodel::load_function_library();
  shared::TtlCache::instance().clear();
  actions::cached_show_functions();
  for (auto _ : state) benchmark::DoNotOptimize(actions::cached_show_functions());
}
BENCHMARK(BM_ShowFunctionsWarm)->Unit(benchmark::kMillisecond);

void BM_ShowFunctionsQuery(benchmark::State &state) {
  datamodel::load_function_library();
  Value rows = actions::cached_show_functions();
  for (auto _ : state)
    benchmark::DoNotOptimize(actions::query_dict_with_duckdb(
        rows, "SELECT NAME, CATEGORY FROM data_table WHERE NAME LIKE 'ARRAY%'", actions::show_functions_schema()));
}
BENCHMARK(BM_ShowFunctionsQuery)->Unit(benchmark::kMillisecond);

// A fresh locked-down in-memory DuckDB, one trivial query, closed: the
// floor under every catalogue query.
void BM_FreshDuckDb(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(actions::query_duckdb_local("SELECT 1"));
}
BENCHMARK(BM_FreshDuckDb)->Unit(benchmark::kMillisecond);

void BM_Request(benchmark::State &state) {
  static const bool ready = [] {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
    return true;
  }();
  benchmark::DoNotOptimize(ready);
  static const char *const kTexts[] = {"SHOW FUNCTIONS LIKE 'ARRAY%'", "SHOW FUNCTIONS", "SHOW FUNCTION SIGNATURES",
                                       "SHOW FUNCTION TESTS"};
  orchestrator::RequestArgs args;
  args.query = kTexts[state.range(0)];
  args.reference = "default";
  for (auto _ : state) {
    if (state.range(1)) shared::TtlCache::instance().clear();
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
    benchmark::DoNotOptimize(orchestrator::query_tw_helper(args));
  }
  shared::reset_context_vars();
}
BENCHMARK(BM_Request)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_RegistryCopy(benchmark::State &state) {
  const auto dir = std::filesystem::temp_directory_path() / ("tw_show_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto store = registry::open_duckdb_registry((dir / "registry.duckdb").string());
    shared::UserContextScope who{Value(std::make_shared<shared::Bravik>("u", "bench"))};
    datamodel::LocalFeatures lf;
    for (int64_t i = 0; i < state.range(0); ++i) {
      auto f = std::make_shared<datamodel::Feature>();
      f->name = "ns.m.f" + std::to_string(i);
      f->function = "ADD";
      f->params.set("a", datamodel::Expression::LiteralVarchar("x"));
      f->feature_type = datamodel::deserialize_type("BIGINT");
      datamodel::OrderedMap<int64_t> deps;
      deps.set(f->name, 0);
      f->dependencies = deps;
      f->properties = Value(shared::ValueMap{{"mode_overwrite", Value("NORMAL")}});
      lf.set(f->name, f);
    }
    store->persist_features(lf);
    store->commit();
    shared::RegistryStoreScope in_context{Value(std::static_pointer_cast<shared::HostObject>(store))};
    for (auto _ : state) {
      if (state.range(1)) {
        // The store's read alone.
        benchmark::DoNotOptimize(store->read_project_rows());
        continue;
      }
      actions::drop_request_duckdb_connection();
      actions::setup_duckdb_connection();
    }
    shared::reset_context_vars();
  }
  std::filesystem::remove_all(dir);
}
// Second argument 0: the whole copy into a new DuckDB; 1: the store's read of the rows alone.
BENCHMARK(BM_RegistryCopy)
    ->ArgsProduct({{1, 100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
