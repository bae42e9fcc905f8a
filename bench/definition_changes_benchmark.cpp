// CREATE of 100 persistent features in one request, end to end through the
// request entry (parse, extraction, typing, formulas, persist, commit), on a
// DuckDB-file registry and, when run under scripts/pg_test_server, on
// PostgreSQL. Each iteration creates its own namespace, so every run writes
// new rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "components/orchestrator/request_entry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/registry/dunvell/postgres_registry_session.h"
#include "components/registry/dunvell/postgres_registry_store.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"

using namespace tarnwick;

namespace {

// For n = 2 and round = 7 this gives CREATE FEATURES IN tw.bench7 AS SELECT 0 + 1 AS F0, 1 + 1 AS
// F1.
std::string create_text(int64_t n, int64_t round) {
  std::string text = "CREATE FEATURES IN tw.bench" + std::to_string(round) + " AS SELECT ";
  for (int64_t i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(i) + " + 1 AS F" + std::to_string(i);
  return text;
}

void run_creates(benchmark::State &state, const std::shared_ptr<registry::RegistryStore> &store) {
  datamodel::load_function_library();
  orchestrator::register_engine_components();
  const shared::Value identity(std::make_shared<shared::Bravik>("bench", "bench-" + std::to_string(::getpid())));
  // Must not restart at 0: the library may call the benchmark function several times to settle on
  // an iteration count, and a repeated number would name a namespace that already has these
  // features.
  static int64_t round = 0;  // across the runs the library makes
  for (auto _ : state) {
    // Resetting the context, opening the store scope and building the text are kept out of the
    // measured time, which covers the request alone plus the end of the loop body.
    state.PauseTiming();
    shared::reset_context_vars();
    shared::set_user_context(identity);
    // Opened after the reset and closed at the end of each iteration, so no scope is open when the
    // next reset runs.
    std::optional<shared::RegistryStoreScope> scope;
    scope.emplace(shared::Value(std::static_pointer_cast<shared::HostObject>(store)));
    orchestrator::RequestArgs args;
    args.query = create_text(state.range(0), round++);
    args.reference = "default";
    state.ResumeTiming();
    benchmark::DoNotOptimize(orchestrator::query_tw_helper(args));
  }
  shared::reset_context_vars();
  // Counts features, not requests: one iteration at Arg(100) adds 100 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CreateFeaturesDuckDbFile(benchmark::State &state) {
  // The process id keeps two runs on one machine from sharing, and then deleting, the same
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("tw_bench_changes_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block drops this function's hold on the store before remove_all deletes the
    // directory its file is in.
    auto store = registry::open_duckdb_registry((dir / "registry.duckdb").string());
    run_creates(state, store);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreateFeaturesDuckDbFile)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_CreateFeaturesPostgres(benchmark::State &state) {
  const char *dsn = std::getenv("TW_TEST_PG_DSN");
  // An unset and an empty variable are treated alike. SkipWithError only marks the run as failed
  // and does not leave the function, hence the return.
  if (!dsn || !*dsn) {
    state.SkipWithError("TW_TEST_PG_DSN is not set: run under scripts/pg_test_server run");
    return;
  }
  // Runs before the store is opened, and again each time the library calls this function. It takes
  // the owner's connection string, while the creates go through TW_TEST_PG_DSN.
  registry::install_postgres_registry(std::getenv("TW_TEST_PG_OWNER_DSN"), std::getenv("TW_TEST_PG_APP_ROLE"));
  run_creates(state, registry::open_postgres_registry(dsn));
}
BENCHMARK(BM_CreateFeaturesPostgres)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
