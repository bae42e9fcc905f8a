// PostgreSQL hooks of the registry store, and the registry tables.
#include "components/registry/dunvell/postgres_registry_store.h"

#include "components/registry/dunvell/duckdb_registry_session.h"
#include "components/registry/dunvell/error_codes.h"
#include "shared/exceptions.h"

namespace tarnwick::registry {

using shared::ApplicationException;

namespace {

// The frame's tables with PostgreSQL types. A computed row cannot outlive
// its definition row. Both tables admit only the rows of the project that
// the transaction set, for every role but a superuser: the policy is forced
// so that the owner is held as well.
constexpr const char *kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS registry_schema (version bigint NOT NULL);
CREATE TABLE IF NOT EXISTS features (
  id uuid PRIMARY KEY,
  project_id text NOT NULL,
  name text NOT NULL,
  function text NOT NULL,
  params jsonb,
  status text NOT NULL,
  position double precision,
  description text,
  meta jsonb,
  created_at timestamptz,
  created_by text,
  updated_at timestamptz,
  updated_by text,
  unnamed_dependencies jsonb,
  UNIQUE (project_id, name)
);
CREATE INDEX IF NOT EXISTS features_project_name_prefix ON features (project_id, name text_pattern_ops);
CREATE TABLE IF NOT EXISTS features_computed (
  id uuid PRIMARY KEY REFERENCES features (id) ON DELETE CASCADE,
  project_id text NOT NULL,
  datatype text NOT NULL,
  signature text,
  dependencies jsonb,
  restrictions jsonb,
  properties jsonb,
  inputs jsonb,
  formula text
);
CREATE INDEX IF NOT EXISTS features_computed_dependencies ON features_computed USING gin (dependencies);
ALTER TABLE features ENABLE ROW LEVEL SECURITY;
ALTER TABLE features FORCE ROW LEVEL SECURITY;
ALTER TABLE features_computed ENABLE ROW LEVEL SECURITY;
ALTER TABLE features_computed FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS features_project ON features;
CREATE POLICY features_project ON features
  USING (project_id = current_setting('tw.project_id', true))
  WITH CHECK (project_id = current_setting('tw.project_id', true));
DROP POLICY IF EXISTS features_computed_project ON features_computed;
CREATE POLICY features_computed_project ON features_computed
  USING (project_id = current_setting('tw.project_id', true))
  WITH CHECK (project_id = current_setting('tw.project_id', true));
)SQL";

}  // namespace

// The base class alone holds the session. The hooks below reach it through session(), so their
// statements join whatever transaction the caller has open there.
PostgresRegistryStore::PostgresRegistryStore(RegistrySessionPtr session) : RegistryStore(std::move(session)) {}

// The dependencies column maps a feature name to its depth. With {"a": 1, "b": 2} and the name
// "b", a max_depth of 1 leaves the row out and 2 takes it; a max_depth of 0 matches nothing. The
// CASE guards the cast: an entry that is no JSON number becomes NULL, which BETWEEN does not
// accept, instead of failing the whole query. The name is bound four times because each `?` takes
// its own parameter, in order.
std::vector<std::string> PostgresRegistryStore::get_downstream_of(const std::string &name, int64_t max_depth) {
  const std::string project = current_project();
  // `??` is jsonb's key-exists operator, which the GIN index serves.
  Rows r = session()->execute(
      "SELECT f.name FROM features f JOIN features_computed c ON c.id = f.id AND c.project_id = f.project_id "
      "WHERE f.project_id = ? AND f.name <> ? AND c.dependencies ?? ? "
      "AND CASE WHEN jsonb_typeof(c.dependencies -> ?) = 'number' THEN (c.dependencies ->> ?)::numeric END "
      "BETWEEN 1 AND ? ORDER BY f.name",
      {Value(project), Value(name), Value(name), Value(name), Value(name), Value(max_depth)});
  std::vector<std::string> out;
  for (const Row &row : r.rows) out.push_back(row.at(0).as_string());
  return out;
}

// An empty position is bound as NULL and clears the column. The project written is the one the
// WHERE clause has just matched, so the row never changes project. The result is not looked at: a
// name that matches no row raises nothing here.
void PostgresRegistryStore::update_position(const std::string &feature_name, std::optional<double> new_position) {
  const std::string project = current_project();
  session()->execute("UPDATE features SET position = ?, project_id = ? WHERE project_id = ? AND name = ?",
                     {new_position ? Value(*new_position) : Value(), Value(project), Value(project), Value(feature_name)});
}

// The expected count is ignored, since no objects wait in memory to be compared with it. The check
// sends no statement of its own, as a failed transaction would refuse that too.
void PostgresRegistryStore::check_session_integrity(const std::string &feature_name, int64_t) {
  if (session()->in_failed_transaction())
    throw ApplicationException(codes::kRegistrySessionFailed,
                               "The registry transaction has failed before feature '" + feature_name +
                                   "' could be persisted; roll back and try again");
}

// A failed check in open() throws before a store exists, so callers never hold a store on a
// registry that was refused.
std::shared_ptr<PostgresRegistryStore> open_postgres_registry(const std::string &conninfo) {
  return std::make_shared<PostgresRegistryStore>(PostgresRegistrySession::open(conninfo));
}

// Tables, version row and grants share one transaction. PostgreSQL rolls back DDL like data, so an
// error before the commit leaves no half-installed registry. Connecting stays outside the try
// block, and its exception passes on unchanged.
void install_postgres_registry(const std::string &owner_conninfo, const std::string &runtime_role) {
  auto owner = PostgresRegistrySession::connect(owner_conninfo);
  try {
    owner->begin();
    // The script can run on an installed registry: tables and indexes use IF NOT EXISTS, and each
    // policy is dropped first because CREATE POLICY has no such form.
    owner->run_script(kSchema);
    // An aggregate without GROUP BY returns one row even from an empty table, so both at(0) calls
    // hold. NULL then means a new installation.
    Value version = owner->execute("SELECT max(version) FROM registry_schema").rows.at(0).at(0);
    // Only a new registry gets a version row, so a second run adds no duplicate. A newer version
    // stops the installation before any grant.
    if (version.is_null())
      owner->execute("INSERT INTO registry_schema VALUES (?)", {Value(kRegistrySchemaVersion)});
    else if (version.as_int() > kRegistrySchemaVersion)
      throw ApplicationException(codes::kRegistrySchemaVersionUnsupported,
                                 "The registry database has schema version " + std::to_string(version.as_int()) +
                                     "; this engine reads up to version " + std::to_string(kRegistrySchemaVersion));
    // The role name goes through quote_ident: it is never spliced as written.
    Value grants = owner->execute(
        "SELECT format('GRANT SELECT, INSERT, UPDATE, DELETE ON features, features_computed TO %1$I; "
        "GRANT SELECT ON registry_schema TO %1$I; GRANT USAGE ON SCHEMA ' || quote_ident(current_schema()) || "
        "' TO %1$I', ?::text)",
        {Value(runtime_role)}).rows.at(0).at(0);
    // GRANT takes no bound parameters, so the server builds the text first, quoting the role as an
    // identifier: app-rt becomes "app-rt". The result is three statements in one string, which is
    // why it goes through run_script.
    owner->run_script(grants.as_string());
    owner->commit();
  } catch (const RegistryDatabaseError &e) {
    // Only database errors are wrapped here. The exception for an unsupported schema version is of
    // another type and keeps its own code.
    throw ApplicationException(codes::kDatabaseConnectionFailed,
                               std::string("Could not install the registry tables: ") + e.what());
  }
}

}  // namespace tarnwick::registry
