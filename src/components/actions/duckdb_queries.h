// The SQL the engine runs itself on embedded DuckDB: the request's registry
// connection (the project's registry rows copied into "registry_db"), fresh
// connections for one query, and in-memory rows loaded as "data_table".
//
// Every one of these databases is in memory and locked down (no file,
// network or extension access; configuration locked), because the SQL is
// derived from user text. No extension is ever installed or loaded.
//
// The registry connection is made by the first query_duckdb of a request
// and kept in the request context until the context reset (or until
// drop_request_duckdb_connection, after the request changed the registry).
// It copies the committed-or-pending rows of the identity's project from the
// registry store in context, whatever its backend, so a query sees only that
// project's features.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/duckdb_connection.h"
#include "shared/value.h"

namespace tarnwick::actions {

using shared::Value;

// One column of "data_table": its name and DuckDB type ("VARCHAR[]",
// "BIGINT", "JSON", ...).
struct DataColumn {
  std::string name;
  std::string type;
};
using DataSchema = std::vector<DataColumn>;

// The schema that holds the copied registry tables.
std::string get_registry_db_prefix();

// The request's registry connection (made on first use). Raises
// "SQLITE_STORE_NOT_INITIALIZED" without a registry store in context,
// "UNAUTHORIZED" without an identity and "DATABASE_CONNECTION_FAILED" when
// the copy fails (nothing is kept then).
db::Connection &setup_duckdb_connection();
// Forgets the request's registry connection; the next query_duckdb copies
// the rows again.
void drop_request_duckdb_connection();
// A new, empty, locked-down in-memory database.
std::unique_ptr<db::Connection> setup_duckdb_connection_local();

// Rows (list of column -> value maps) of `sql` on the registry connection.
Value query_duckdb(const std::string &sql);
// Rows of `sql` on a fresh connection, closed afterwards.
Value query_duckdb_local(const std::string &sql);
// Loads `rows` (list of maps) as "data_table" and runs `sql` over it. The
// columns are `schema` when given (keys the schema lacks are ignored),
// otherwise every key in order of first appearance with a type guessed from
// its values. Values are bound, never spliced into SQL.
Value query_dict_with_duckdb(const Value &rows, const std::string &sql, const DataSchema &schema = {});

// A copy of `value` made of plain lists, maps and scalars.
Value to_plain_value(const Value &value);

// Binds the query slots of the service table.
void register_show_catalogue_queries();

}  // namespace tarnwick::actions
