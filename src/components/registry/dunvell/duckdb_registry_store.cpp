// DuckDB hooks of the registry store, and opening a store.
#include "components/registry/dunvell/duckdb_registry_store.h"

#include <cstdlib>

#include "components/registry/dunvell/error_codes.h"
#include "components/registry/dunvell/postgres_registry_store.h"
#include "components/registry/dunvell/store_support.h"
#include "shared/exceptions.h"

namespace tarnwick::registry {

using shared::ApplicationException;
using shared::UserException;

namespace {

// A JSON pointer to the member `name` of an object (RFC 6901 escapes).
std::string json_pointer(const std::string &name) {
  // Builds the pointer character by character, so a name is one step however it is spelled:
  // "a/b~c" becomes "/a~1b~0c". Left unescaped, the slash in "a/b" would be read as a member "b"
  // inside a member "a".
  std::string out = "/";
  for (char c : name) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace

DuckDbRegistryStore::DuckDbRegistryStore(RegistrySessionPtr session) : RegistryStore(std::move(session)) {}

// Reads `dependencies` as an object from feature name to depth. With {"x": 2} stored, asking for
// "x" finds the feature at a `max_depth` of 2 but not of 1. A missing member or a value that is no
// number turns into NULL in TRY_CAST, which fails the BETWEEN and drops the row without an error.
std::vector<std::string> DuckDbRegistryStore::get_downstream_of(const std::string &name, int64_t max_depth) {
  const std::string project = current_project();
  // The values are bound in the order of the question marks: project, the name to leave out, the
  // pointer, the depth limit.
  Rows r = session()->execute(
      "SELECT f.name FROM features f JOIN features_computed c ON c.id = f.id AND c.project_id = f.project_id "
      "WHERE f.project_id = ? AND f.name <> ? "
      "AND TRY_CAST(json_extract(c.dependencies, ?) AS BIGINT) BETWEEN 1 AND ? ORDER BY f.name",
      {Value(project), Value(name), Value(json_pointer(name)), Value(max_depth)});
  std::vector<std::string> out;
  for (const Row &row : r.rows) out.push_back(row.at(0).as_string());
  return out;
}

// An empty `new_position` is bound as SQL NULL and clears the position. A name the project does
// not hold matches no row, which is not reported.
void DuckDbRegistryStore::update_position(const std::string &feature_name, std::optional<double> new_position) {
  session()->execute("UPDATE features SET position = ? WHERE project_id = ? AND name = ?",
                     {new_position ? Value(*new_position) : Value(), Value(current_project()), Value(feature_name)});
}

std::shared_ptr<DuckDbRegistryStore> open_duckdb_registry(const std::string &path) {
  return std::make_shared<DuckDbRegistryStore>(DuckDbRegistrySession::open(path));
}

std::shared_ptr<RegistryStore> open_registry_from_option(const std::string &option) {
  for (const char *scheme : {"duckdb:", "sqlite:"}) {
    const std::string prefix = scheme;
    // Only the scheme is cut off, so "duckdb::memory:" leaves ":memory:". A bare "duckdb:" has no
    // path and falls through to the refusal.
    if (option.rfind(prefix, 0) == 0 && option.size() > prefix.size()) return open_duckdb_registry(option.substr(prefix.size()));
  }
  // A PostgreSQL URI is a connection string as it stands.
  for (const char *uri : {"postgres://", "postgresql://"})
    if (option.rfind(uri, 0) == 0) return open_postgres_registry(option);
  const std::string postgres = "postgres:";
  if (option.rfind(postgres, 0) == 0 && option.size() > postgres.size())
    return open_postgres_registry(option.substr(postgres.size()));
  // The text is not echoed: a mistyped connection string may hold a password.
  throw UserException(codes::kRegistryOptionInvalid,
                      "The registry option is not understood: write duckdb:PATH (a registry file, created when "
                      "missing), duckdb::memory: (a registry that is not kept) or postgres:CONNINFO (a PostgreSQL "
                      "registry)");
}

std::shared_ptr<RegistryStore> open_registry_from_settings() {
  const char *kind_setting = std::getenv("TARNWICK_REGISTRY_STORE");
  // An empty variable counts as unset, here and for the two read below.
  const std::string kind = kind_setting && *kind_setting ? kind_setting : "duckdb";
  if (kind == "postgres") {
    const char *dsn = std::getenv("TARNWICK_REGISTRY_DSN");
    if (!dsn || !*dsn)
      throw ApplicationException(codes::kDatabaseConnectionFailed,
                                 "TARNWICK_REGISTRY_STORE is postgres but TARNWICK_REGISTRY_DSN is not set");
    return open_postgres_registry(dsn);
  }
  if (kind != "duckdb" && kind != "sqlite")
    throw ApplicationException(codes::kSqliteStoreNotInitialized,
                               "The registry store '" + kind + "' named by TARNWICK_REGISTRY_STORE is not available");
  const char *path = std::getenv("TARNWICK_REGISTRY_PATH");
  if (!path || !*path) return nullptr;
  return open_duckdb_registry(path);
}

CommandRegistry open_command_registry(const std::optional<std::string> &registry_option,
                                      const std::optional<std::string> &project) {
  CommandRegistry out;
  // An option that was given wins over the settings even when its text is empty; that text is then
  // refused, not replaced by a default.
  if (registry_option) out.store = open_registry_from_option(*registry_option);
  else out.store = open_registry_from_settings();
  if (!out.store) {
    out.store = open_duckdb_registry(":memory:");
    out.kept = false;
  } else if (auto duck = std::dynamic_pointer_cast<DuckDbRegistrySession>(out.store->session())) {
    // A path can name memory as well, so the session is asked. For a session of another type the
    // cast gives null and `kept` stays true.
    out.kept = !duck->in_memory();
  }
  auto local = shared::Bravik::local();
  // The override builds a new identity with the same id and persistence flag, leaving the one from
  // `local()` unchanged.
  out.identity = project ? std::make_shared<shared::Bravik>(local->id(), *project, local->allow_persistence()) : local;
  return out;
}

std::string not_kept_note() {
  return "note: the feature registry of this run is in memory and is not kept; use --registry duckdb:PATH to keep it";
}

}  // namespace tarnwick::registry
