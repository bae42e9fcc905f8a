// Fixtures of the registry store tests: a registry per test, features built
// directly, a view of every stored row from another connection, and
// sessions that fail on purpose.
//
// The same cases run on a DuckDB file (the default) and, with
// TW_REGISTRY_TEST_BACKEND=postgres, on the PostgreSQL server that
// scripts/pg_test_server provides (TW_TEST_PG_DSN and its siblings).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "components/registry/dunvell/credential_cipher.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/registry/dunvell/postgres_registry_store.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/types/type_parser.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace registry_test {

using namespace tarnwick;
using registry::ChangeRequest;
using registry::ChangeResults;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

inline bool on_postgres() {
  const char *backend = std::getenv("TW_REGISTRY_TEST_BACKEND");
  return backend && std::string(backend) == "postgres";
}

// A setting of the PostgreSQL test server; missing, the test fails (these
// tests are never skipped: run them under scripts/pg_test_server).
inline std::string pg_setting(const char *name) {
  const char *v = std::getenv(name);
  if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set: run under scripts/pg_test_server run");
  return v;
}

// A superuser session on the test database (row-level security does not
// hold it): the tests' own view of every project's rows.
inline std::shared_ptr<registry::PostgresRegistrySession> pg_admin() {
  static auto admin = registry::PostgresRegistrySession::connect(pg_setting("TW_TEST_PG_ADMIN_DSN"));
  return admin;
}

// Installs the registry tables once per process and empties them.
inline void reset_postgres_registry() {
  static const bool installed = [] {
    registry::install_postgres_registry(pg_setting("TW_TEST_PG_OWNER_DSN"), pg_setting("TW_TEST_PG_APP_ROLE"));
    return true;
  }();
  (void)installed;
  pg_admin()->execute("TRUNCATE features_computed, features");
}

inline std::string code_of(const std::function<void()> &f) {
  try {
    f();
  } catch (const shared::CodedException &e) {
    return e.code();
  }
  return "";
}

inline std::string message_of(const std::function<void()> &f) {
  try {
    f();
  } catch (const shared::CodedException &e) {
    return e.message();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

// The code of the error attached as the cause of what `f` raises.
inline std::string cause_code_of(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    try {
      std::rethrow_if_nested(e);
    } catch (const shared::CodedException &cause) {
      return cause.code();
    } catch (...) {
      return "?";
    }
  }
  return "";
}

inline datamodel::FeaturePtr make_feature(const std::string &name, const std::string &type = "BIGINT",
                                          const std::string &mode = "NORMAL",
                                          datamodel::OrderedMap<int64_t> deps = {},
                                          const std::string &function = "ADD") {
  auto f = std::make_shared<datamodel::Feature>();
  f->name = name;
  f->function = function;
  f->params.set("a", datamodel::Expression::LiteralVarchar("x"));
  f->feature_type = datamodel::deserialize_type(type);
  deps.set(name, 0);
  f->dependencies = deps;
  f->properties = Value(ValueMap{{"mode_overwrite", Value(mode)}});
  return f;
}

inline datamodel::LocalFeatures feature_set(const std::vector<datamodel::FeaturePtr> &features) {
  datamodel::LocalFeatures lf;
  for (const auto &f : features) lf.set(f->name, f);
  return lf;
}

inline Value details(ValueMap m = {}) { return Value(std::move(m)); }

// A session that passes statements to another one and can fail the n-th
// statement, or stand for a server backend without a key file.
class WrappedSession : public registry::RegistrySession {
 public:
  explicit WrappedSession(registry::RegistrySessionPtr inner) : inner_(std::move(inner)) {}
  void begin() override { inner_->begin(); }
  void commit() override { inner_->commit(); }
  void rollback() override { inner_->rollback(); }
  bool in_transaction() const override { return inner_->in_transaction(); }
  bool in_failed_transaction() const override { return inner_->in_failed_transaction(); }
  registry::Rows execute(const std::string &sql, const std::vector<Value> &params) override {
    ++count;
    if (fail_at && count == fail_at) throw registry::RegistryDatabaseError("injected failure");
    if (!skip_prefix.empty() && sql.rfind(skip_prefix, 0) == 0) return {};  // a write that is lost
    return inner_->execute(sql, params);
  }
  std::string dialect() const override { return server ? "postgres" : inner_->dialect(); }
  std::string default_key_file() const override { return server ? "" : inner_->default_key_file(); }
  bool ephemeral() const override { return server ? false : inner_->ephemeral(); }

  int count = 0;
  int fail_at = 0;
  std::string skip_prefix;
  bool server = false;

 private:
  registry::RegistrySessionPtr inner_;
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("tw_registry_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    path = (dir / "registry.duckdb").string();
    if (on_postgres()) reset_postgres_registry();
    store = open_again();
  }
  void TearDown() override {
    store.reset();
    std::filesystem::remove_all(dir);
  }

  ChangeResults persist(const std::vector<datamodel::FeaturePtr> &features, bool commit = true) {
    auto lf = feature_set(features);
    ChangeResults r = store->persist_features(lf);
    if (commit) store->commit();
    return r;
  }
  void set_position(const std::string &name, std::optional<double> p) {
    store->session()->begin();
    store->update_position(name, p);
    store->commit();
  }
  // Another store on the same registry (its own connection).
  std::shared_ptr<registry::RegistryStore> open_again() {
    if (on_postgres()) return registry::open_postgres_registry(pg_setting("TW_TEST_PG_DSN"));
    return registry::open_duckdb_registry(path);
  }
  // A store of this backend over `session`.
  static std::shared_ptr<registry::RegistryStore> store_over(registry::RegistrySessionPtr session) {
    if (on_postgres()) return std::make_shared<registry::PostgresRegistryStore>(std::move(session));
    return std::make_shared<registry::DuckDbRegistryStore>(std::move(session));
  }
  // Every stored row of both tables, as another connection sees them.
  std::vector<std::string> snapshot() {
    registry::RegistrySessionPtr other;
    if (on_postgres()) other = pg_admin();
    else
      other = registry::DuckDbRegistrySession::open_beside(
          dynamic_cast<registry::DuckDbRegistrySession &>(*base_session()));
    std::vector<std::string> out;
    for (const char *sql : {"SELECT * FROM features ORDER BY project_id, name",
                            "SELECT * FROM features_computed ORDER BY project_id, id"}) {
      for (const auto &row : other->execute(sql).rows) {
        std::string line;
        for (const auto &v : row) line += shared::py_repr(v) + "|";
        out.push_back(line);
      }
    }
    return out;
  }
  virtual registry::RegistrySessionPtr base_session() { return store->session(); }

  std::filesystem::path dir;
  std::string path;
  std::shared_ptr<registry::RegistryStore> store;
  shared::UserContextScope identity{Value(std::make_shared<shared::Bravik>("user-1", "proj-a"))};
};

inline std::string status_of(const ChangeResults &r, const std::string &name) {
  const auto *e = r.find(name);
  return e ? e->first + ":" + e->second : "<none>";
}

}  // namespace registry_test
