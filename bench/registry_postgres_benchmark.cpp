// The registry store on PostgreSQL: persisting 1 to 10,000 features in one
// request (rolled back, so every iteration writes the same rows), reading
// one stored feature back, and two writers at once on one project (taking
// turns on its lock) against two projects (not waiting for each other).
// Run under scripts/pg_test_server run, which provides the server.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "components/registry/dunvell/postgres_registry_store.h"
#include "datamodel/types/type_parser.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"

using namespace tarnwick;

namespace {

std::string setting(const char *name) {
  const char *v = std::getenv(name);
  if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set: run under scripts/pg_test_server run");
  return v;
}

std::shared_ptr<registry::PostgresRegistryStore> open_store() {
  static const bool installed = [] {
    registry::install_postgres_registry(setting("TW_TEST_PG_OWNER_DSN"), setting("TW_TEST_PG_APP_ROLE"));
    return true;
  }();
  (void)installed;
  return registry::open_postgres_registry(setting("TW_TEST_PG_DSN"));
}

shared::Value identity(const std::string &project) {
  return shared::Value(std::make_shared<shared::Bravik>("bench", project));
}

datamodel::LocalFeatures make_set(int64_t n, const std::string &ns, const char *mode = "NORMAL") {
  datamodel::LocalFeatures lf;
  for (int64_t i = 0; i < n; ++i) {
    auto f = std::make_shared<datamodel::Feature>();
    f->name = ns + ".feature_" + std::to_string(i);
    f->function = "ADD";
    f->params.set("a", datamodel::Expression::Identifier(ns + ".input"));
    f->params.set("b", datamodel::Expression::LiteralBigint(i));
    f->feature_type = datamodel::deserialize_type("BIGINT");
    f->dependencies = datamodel::OrderedMap<int64_t>{{f->name, 0}, {ns + ".input", 1}};
    f->properties = shared::Value(shared::ValueMap{{"mode_overwrite", shared::Value(mode)}});
    lf.set(f->name, f);
  }
  return lf;
}

void BM_PostgresPersistOneRequest(benchmark::State &state) {
  shared::UserContextScope who{identity("bench")};
  auto store = open_store();
  for (auto _ : state) {
    state.PauseTiming();
    auto lf = make_set(state.range(0), "bench.persist");
    state.ResumeTiming();
    store->persist_features(lf);
    state.PauseTiming();
    store->rollback();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostgresPersistOneRequest)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PostgresGetFeature(benchmark::State &state) {
  shared::UserContextScope who{identity("bench")};
  auto store = open_store();
  // The harness may run this more than once: the rows are kept from the first run.
  auto lf = make_set(state.range(0), "bench.lookup" + std::to_string(state.range(0)), "IF_NOT_EXISTS");
  store->persist_features(lf);
  store->commit();
  const std::string name = "bench.lookup" + std::to_string(state.range(0)) + ".feature_" + std::to_string(state.range(0) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(store->get_feature(name));
}
BENCHMARK(BM_PostgresGetFeature)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Two threads, each with its own connection, each persisting and moving 20
// features per request and committing; range(0) == 1: one project for both
// (they take turns), 2: a project each.
void BM_PostgresTwoWriters(benchmark::State &state) {
  const bool same_project = state.range(0) == 1;
  auto a = open_store(), b = open_store();
  static int round = 0;  // names stay new across the harness's runs
  for (auto _ : state) {
    ++round;
    auto work = [&](registry::PostgresRegistryStore &store, const std::string &project, const std::string &ns) {
      shared::UserContextScope who{identity(project)};
      for (int i = 0; i < 5; ++i) {
        auto lf = make_set(20, ns + std::to_string(round) + "_" + std::to_string(i));
        store.persist_features(lf);
        registry::ChangeRequest moves;
        moves.set(ns + std::to_string(round) + "_" + std::to_string(i) + ".feature_0",
                  shared::Value(shared::ValueMap{
                      {"positions", shared::Value(shared::ValueList{shared::Value(shared::ValueList{shared::Value("FIRST")})})}}));
        store.alter_features(moves);
        store.commit();
      }
    };
    std::thread ta(work, std::ref(*a), "bench-w1", "bench.wa.r");
    std::thread tb(work, std::ref(*b), same_project ? "bench-w1" : "bench-w2", "bench.wb.r");
    ta.join();
    tb.join();
  }
  state.SetItemsProcessed(state.iterations() * 2 * 5 * 20);
}
BENCHMARK(BM_PostgresTwoWriters)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
