// The registry store on a DuckDB file: persisting 1 to 10,000 features in
// one request (rolled back, so every iteration writes the same rows), and
// reading one stored feature back by name.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "components/registry/dunvell/duckdb_registry_store.h"
#include "datamodel/types/type_parser.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"

using namespace tarnwick;

namespace {

// Builds n features named "<ns>.feature_0" upwards, each adding its own index to "<ns>.input".
// That input is only referred to, by a parameter and a dependency; it is not a member of the set.
datamodel::LocalFeatures make_set(int64_t n, const std::string &ns) {
  datamodel::LocalFeatures lf;
  for (int64_t i = 0; i < n; ++i) {
    auto f = std::make_shared<datamodel::Feature>();
    f->name = ns + ".feature_" + std::to_string(i);
    f->function = "ADD";
    f->params.set("a", datamodel::Expression::Identifier(ns + ".input"));
    f->params.set("b", datamodel::Expression::LiteralBigint(i));
    f->feature_type = datamodel::deserialize_type("BIGINT");
    f->dependencies = datamodel::OrderedMap<int64_t>{{f->name, 0}, {ns + ".input", 1}};
    f->properties = shared::Value(shared::ValueMap{{"mode_overwrite", shared::Value("NORMAL")}});
    lf.set(f->name, f);
  }
  return lf;
}

// Owns a database file in a temporary directory and deletes it at the end, so each benchmark run
// starts from an empty store. The process id keeps concurrent processes apart, but two objects
// alive in one process would share the same path.
struct Registry {
  std::filesystem::path dir;
  std::shared_ptr<registry::DuckDbRegistryStore> store;
  Registry() {
    dir = std::filesystem::temp_directory_path() / ("tw_bench_registry_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    store = registry::open_duckdb_registry((dir / "registry.duckdb").string());
  }
  ~Registry() {
    // Members are destroyed only after this body has run, so the store is released by hand to let
    // go of the database before its directory is removed.
    store.reset();
    std::filesystem::remove_all(dir);
  }
};

// Only persist_features is timed: building the set and rolling back both happen while the clock is
// paused. Without the rollback, later iterations would meet the rows of earlier ones. The identity
// scope is declared before the registry and so outlives it.
void BM_PersistOneRequest(benchmark::State &state) {
  shared::UserContextScope who{shared::Value(std::make_shared<shared::Bravik>("bench", "bench"))};
  Registry r;
  for (auto _ : state) {
    state.PauseTiming();
    auto lf = make_set(state.range(0), "bench.persist");
    state.ResumeTiming();
    r.store->persist_features(lf);
    state.PauseTiming();
    r.store->rollback();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PersistOneRequest)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The rows are written and committed once before the loop, so the time covers look-ups alone.
void BM_GetFeature(benchmark::State &state) {
  shared::UserContextScope who{shared::Value(std::make_shared<shared::Bravik>("bench", "bench"))};
  Registry r;
  auto lf = make_set(state.range(0), "bench.lookup");
  r.store->persist_features(lf);
  r.store->commit();
  // Picks a name from the middle of the set: feature_50 of 100, feature_5000 of 10,000.
  const std::string name = "bench.lookup.feature_" + std::to_string(state.range(0) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(r.store->get_feature(name));
}
BENCHMARK(BM_GetFeature)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Same preparation as BM_GetFeature under another namespace, but asking only whether the name
// exists. The name is one just committed, so this times the found case and says nothing about a
// missing name.
void BM_IsFeature(benchmark::State &state) {
  shared::UserContextScope who{shared::Value(std::make_shared<shared::Bravik>("bench", "bench"))};
  Registry r;
  auto lf = make_set(state.range(0), "bench.exists");
  r.store->persist_features(lf);
  r.store->commit();
  const std::string name = "bench.exists.feature_" + std::to_string(state.range(0) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(r.store->is_feature(name));
}
BENCHMARK(BM_IsFeature)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
