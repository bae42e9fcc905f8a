// DuckDB-file registry session and the registry tables.
#include "components/registry/dunvell/duckdb_registry_session.h"

#include <filesystem>

#include "components/registry/dunvell/error_codes.h"
#include "shared/exceptions.h"

namespace tarnwick::registry {

using shared::ApplicationException;

namespace {

// The same tables on every backend. `position` is a double: positions are
// placed between neighbours by halving.
constexpr const char *kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS registry_schema (version BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS features (
  id UUID PRIMARY KEY,
  project_id VARCHAR NOT NULL,
  name VARCHAR NOT NULL,
  function VARCHAR NOT NULL,
  params JSON,
  status VARCHAR NOT NULL,
  position DOUBLE,
  description VARCHAR,
  meta JSON,
  created_at TIMESTAMP,
  created_by VARCHAR,
  updated_at TIMESTAMP,
  updated_by VARCHAR,
  unnamed_dependencies JSON,
  UNIQUE (project_id, name)
);
CREATE TABLE IF NOT EXISTS features_computed (
  id UUID PRIMARY KEY,
  project_id VARCHAR NOT NULL,
  datatype VARCHAR NOT NULL,
  signature VARCHAR,
  dependencies JSON,
  restrictions JSON,
  properties JSON,
  inputs JSON,
  formula VARCHAR
);
)SQL";

RegistryDatabaseError translate(const db::DatabaseError &e) {
  return RegistryDatabaseError(e.what(), e.is_constraint() ? RegistryDatabaseError::Kind::Constraint
                                                           : RegistryDatabaseError::Kind::Other);
}

}  // namespace

std::shared_ptr<DuckDbRegistrySession> DuckDbRegistrySession::open(const std::string &path) {
  std::shared_ptr<db::Database> database;
  try {
    db::ConnectionOptions options;
    options.path = path.empty() ? ":memory:" : path;
    database = db::open_shared_database(options);
  } catch (const db::DatabaseError &e) {
    throw ApplicationException(codes::kDatabaseConnectionFailed,
                               "Could not open the registry database '" + path + "': " + e.what());
  }
  auto session = std::make_shared<DuckDbRegistrySession>(std::move(database), path.empty() ? ":memory:" : path);
  session->ensure_schema();
  return session;
}

std::shared_ptr<DuckDbRegistrySession> DuckDbRegistrySession::open_beside(const DuckDbRegistrySession &other) {
  return std::make_shared<DuckDbRegistrySession>(other.database_, other.path_);
}

DuckDbRegistrySession::DuckDbRegistrySession(std::shared_ptr<db::Database> database, std::string path)
    : database_(database), path_(std::move(path)), con_(database) {}

DuckDbRegistrySession::~DuckDbRegistrySession() {
  try {
    rollback();
  } catch (...) {
  }
}

void DuckDbRegistrySession::ensure_schema() {
  // Registry statements read or write a handful of rows: running each on
  // one thread saves the hand-over to DuckDB's worker threads.
  con_.execute("SET threads = 1");
  begin();
  try {
    con_.execute(kSchema);
    db::QueryResult r = con_.query("SELECT max(version) FROM registry_schema", {});
    const Value &version = r.rows.at(0).at(0);
    if (version.is_null()) {
      con_.query("INSERT INTO registry_schema VALUES (?)", {Value(kRegistrySchemaVersion)});
    } else if (version.as_int() > kRegistrySchemaVersion) {
      rollback();
      throw ApplicationException(codes::kRegistrySchemaVersionUnsupported,
                                 "The registry database '" + path_ + "' has schema version " +
                                     std::to_string(version.as_int()) + "; this engine reads up to version " +
                                     std::to_string(kRegistrySchemaVersion));
    }
    commit();
  } catch (const db::DatabaseError &e) {
    rollback();
    throw ApplicationException(codes::kDatabaseConnectionFailed,
                               "Could not prepare the registry database '" + path_ + "': " + e.what());
  }
}

void DuckDbRegistrySession::begin() {
  if (con_.in_transaction()) return;
  std::unique_lock<std::timed_mutex> lock(database_->write_mutex(), kRegistryWriteWait);
  if (!lock.owns_lock())
    throw RegistryDatabaseError("the registry database '" + path_ + "' is held by another writer of this process");
  try {
    con_.begin();
  } catch (const db::DatabaseError &e) {
    throw translate(e);
  }
  write_lock_ = std::move(lock);
}

void DuckDbRegistrySession::commit() {
  if (!con_.in_transaction()) return;
  struct Release {
    std::unique_lock<std::timed_mutex> &lock;
    ~Release() {
      if (lock.owns_lock()) lock.unlock();
    }
  } release{write_lock_};
  try {
    con_.commit();
  } catch (const db::DatabaseError &e) {
    throw translate(e);
  }
}

void DuckDbRegistrySession::rollback() {
  struct Release {
    std::unique_lock<std::timed_mutex> &lock;
    ~Release() {
      if (lock.owns_lock()) lock.unlock();
    }
  } release{write_lock_};
  try {
    con_.rollback();
  } catch (const db::DatabaseError &e) {
    throw translate(e);
  }
}

Rows DuckDbRegistrySession::execute(const std::string &sql, const std::vector<Value> &params) {
  try {
    db::QueryResult r = con_.query(sql, params);
    return Rows{std::move(r.columns), std::move(r.rows)};
  } catch (const db::DatabaseError &e) {
    throw translate(e);
  }
}

std::string DuckDbRegistrySession::default_key_file() const {
  if (in_memory()) return "";
  return path_ + ".key";
}

std::optional<Value> DuckDbRegistrySession::get_attr(std::string_view name) const {
  if (name == "path") return Value(path_);
  if (name == "dialect") return Value(dialect());
  return std::nullopt;
}

}  // namespace tarnwick::registry
