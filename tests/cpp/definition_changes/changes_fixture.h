// Requests that change the registry, run through the request entry with the
// real components over a registry of their own: a DuckDB file by default,
// the PostgreSQL test server with TW_REGISTRY_TEST_BACKEND=postgres (run
// under scripts/pg_test_server).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/registry/dunvell/duckdb_registry_session.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/registry/dunvell/postgres_registry_session.h"
#include "components/registry/dunvell/postgres_registry_store.h"
#include "components/translator/functions/library.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

namespace changes_test {

using namespace tarnwick;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Gives each test an empty registry and sends it requests through the real request entry. SetUp
// opens a store, binds it in a RegistryStoreScope and sets a user identity; run() then clears the
// context before each request and puts back the identity and the current store. Requests go to
// `store`, which use_store can swap, while `home` keeps the one first opened so that snapshot()
// can read the rows over another connection. The environment picks the backend: DuckDB gets a new
// file per test, PostgreSQL one shared server whose tables are emptied.
inline bool on_postgres() {
  const char *backend = std::getenv("TW_REGISTRY_TEST_BACKEND");
  return backend && std::string(backend) == "postgres";
}

// A variable set to the empty string counts as unset, so the error names it here instead of a
// connection failing later.
inline std::string pg_setting(const char *name) {
  const char *v = std::getenv(name);
  if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set: run under scripts/pg_test_server run");
  return v;
}

// Connected on first use and shared by the whole process. If connect throws, the static stays
// uninitialised and the next call tries again.
inline std::shared_ptr<registry::PostgresRegistrySession> pg_admin() {
  static auto admin = registry::PostgresRegistrySession::connect(pg_setting("TW_TEST_PG_ADMIN_DSN"));
  return admin;
}

// The code of what `f` raises ("" when nothing), and of its attached cause.
struct Raised {
  std::string code;
  std::string message;
  std::string cause_code;
  std::string cause_message;
};
// Only a CodedException is recorded; any other exception passes through and fails the calling
// test.
inline Raised raised(const std::function<void()> &f) {
  Raised r;
  try {
    f();
  } catch (const shared::CodedException &e) {
    r.code = e.code();
    r.message = e.message();
    try {
      // Does nothing when no cause is attached, which leaves both cause fields empty. A cause
      // without a code fills only cause_message.
      std::rethrow_if_nested(e);
    } catch (const shared::CodedException &c) {
      r.cause_code = c.code();
      r.cause_message = c.message();
    } catch (const std::exception &c) {
      r.cause_message = c.what();
    }
  }
  return r;
}

class ChangesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void SetUp() override {
    shared::reset_context_vars();
    // Process id plus counter keeps directories apart, both between tests of one process and
    // between processes running at once: process 4242 gets tw_changes_4242_0, then
    // tw_changes_4242_1.
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("tw_changes_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    if (on_postgres()) {
      // The static runs the install once per process, however many tests follow.
      static const bool installed = [] {
        registry::install_postgres_registry(pg_setting("TW_TEST_PG_OWNER_DSN"), pg_setting("TW_TEST_PG_APP_ROLE"));
        return true;
      }();
      (void)installed;
      // Rows on the server outlive a test, so they are cleared before each one. Processes sharing
      // one database would empty each other's tables.
      pg_admin()->execute("TRUNCATE features_computed, features");
      // A server registry seals credentials only with a configured key.
      const std::string key = (dir / "registry.key").string();
      // The temporary stream closes at the end of this statement, so the key is fully written
      // before the store is opened.
      std::ofstream(key) << std::string(64, 'a');
      std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      ::setenv("TARNWICK_REGISTRY_KEY_FILE", key.c_str(), 1);
    }
    use_store(open_store());
    home = store;
    shared::set_user_context(Value(std::make_shared<shared::Bravik>("user-1", "proj-a")));
  }
  void TearDown() override {
    // The binding goes first, then both references to the store, and only then the directory that
    // holds the DuckDB file. Tests may also call TearDown and SetUp themselves to start afresh.
    scope.reset();
    shared::reset_context_vars();
    store.reset();
    home.reset();
    std::filesystem::remove_all(dir);
  }

  std::shared_ptr<registry::RegistryStore> open_store() {
    if (on_postgres()) return registry::open_postgres_registry(pg_setting("TW_TEST_PG_DSN"));
    return registry::open_duckdb_registry((dir / "registry.duckdb").string());
  }
  void use_store(std::shared_ptr<registry::RegistryStore> s) {
    // The old binding ends before its store can be released. With a null store no binding is left
    // open.
    scope.reset();
    store = std::move(s);
    if (store) scope.emplace(Value(std::static_pointer_cast<shared::HostObject>(store)));
  }

  // One request through the entry; the context is reset first, as the host
  // does between requests.
  Value run(const std::string &text, LanguageEnum language = LanguageEnum::DUCKDB) {
    // Read before the reset, which would otherwise lose it.
    const Value identity = shared::get_user_context();
    scope.reset();
    shared::reset_context_vars();
    shared::set_user_context(identity);
    use_store(store);
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    return orchestrator::query_tw_helper(args);
  }
  // The request's own entries.
  static ValueMap entries(const Value &response) { return response.as_map().at("data").as_map().at("default").as_map(); }
  // Gives a null Value when the entry is absent, so a missing entry and a null one look the same
  // to the caller.
  static Value entry(const Value &response, const char *name) {
    const ValueMap e = entries(response);
    const Value *v = e.find(name);
    return v ? *v : Value();
  }

  // Every stored row of both tables, as another connection sees them.
  std::vector<std::string> snapshot() {
    registry::RegistrySessionPtr other;
    if (on_postgres()) other = pg_admin();
    else
      other = registry::DuckDbRegistrySession::open_beside(
          dynamic_cast<registry::DuckDbRegistrySession &>(*home->session()));
    std::vector<std::string> out;
    for (const char *sql : {"SELECT * FROM features ORDER BY project_id, name",
                            "SELECT * FROM features_computed ORDER BY project_id, id"})
      for (const auto &row : other->execute(sql).rows) {
        std::string line;
        // The repr keeps types apart: the text '1' and the number 1 give different lines.
        for (const auto &v : row) line += shared::py_repr(v) + "|";
        out.push_back(line);
      }
    return out;
  }
  // NAME of every stored feature of the project, in SHOW FEATURES order.
  std::vector<std::string> shown(const std::string &spec = "SHOW FEATURES") {
    std::vector<std::string> names;
    const Value e = entry(run(spec), "entities");
    if (e.is_list())
      for (const Value &row : e.as_list()) names.push_back(row.as_map().at("NAME").as_string());
    return names;
  }

  std::filesystem::path dir;
  std::shared_ptr<registry::RegistryStore> store;
  std::shared_ptr<registry::RegistryStore> home;  // the store first opened
  // Declared last, so it is destroyed before the stores it refers to.
  std::optional<shared::RegistryStoreScope> scope;
};

}  // namespace changes_test
