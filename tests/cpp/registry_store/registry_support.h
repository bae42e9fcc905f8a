// Fixtures of the registry store tests: a registry file per test, features
// built directly, a view of every stored row from another connection, and
// sessions that fail on purpose.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "components/registry/dunvell/credential_cipher.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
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
    store = registry::open_duckdb_registry(path);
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
  // Every stored row of both tables, as another connection sees them.
  std::vector<std::string> snapshot() {
    auto other = registry::DuckDbRegistrySession::open_beside(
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
  std::shared_ptr<registry::DuckDbRegistryStore> store;
  shared::UserContextScope identity{Value(std::make_shared<shared::Bravik>("user-1", "proj-a"))};
};

inline std::string status_of(const ChangeResults &r, const std::string &name) {
  const auto *e = r.find(name);
  return e ? e->first + ":" + e->second : "<none>";
}

}  // namespace registry_test
