// The engine's own DuckDB queries: registry connection, fresh connections
// and in-memory rows.
#include "components/actions/duckdb_queries.h"

#include <string_view>

#include "components/actions/show_error_codes.h"
#include "components/orchestrator/services.h"
#include "components/registry/dunvell/error_codes.h"
#include "components/registry/dunvell/registry_store.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::actions {

namespace {

using shared::ValueList;
using shared::ValueMap;

// Used both to create the schema and as the value get_registry_db_prefix() hands out, so queries
// address the copied tables as registry_db.features and registry_db.features_computed. It goes
// into the SQL unquoted and must stay a plain identifier.
constexpr const char *kRegistryPrefix = "registry_db";

db::ConnectionOptions locked_down_memory() {
  db::ConnectionOptions options;
  // DuckDB gives each plain ":memory:" connection its own database, which is why
  // query_dict_with_duckdb can create main.data_table on every call without dropping an earlier
  // one.
  options.path = ":memory:";
  options.locked_down = true;
  // The engine's own queries read a few thousand rows at most: one thread,
  // and no pool to start for every query.
  options.threads = 1;
  return options;
}

// The registry connection as the request context keeps it.
class RegistryConnection : public shared::RequestConnection {
 public:
  explicit RegistryConnection(std::unique_ptr<db::Connection> con) : con_(std::move(con)) {}
  // Frees the database while the holder may still sit in the request context. From then on
  // connection() returns null, which setup_duckdb_connection() takes as the sign to build a new
  // one.
  void close() override { con_.reset(); }
  db::Connection *connection() const { return con_.get(); }

 private:
  std::unique_ptr<db::Connection> con_;
};

// The SQL and the error text go into the message for people and, separately, into the extensions
// for programs. Being noreturn lets run() end in its catch block without a return value.
[[noreturn]] void raise_query_failed(const std::string &sql, const std::string &error) {
  ValueMap extensions;
  extensions.set("sql_query", Value(sql));
  extensions.set("error_details", Value(error));
  throw shared::ApplicationException(codes::kDuckdbQueryFailed,
                                     "An error occurred in the generated DuckDB query.\n\nQuery:\n" + sql +
                                         "\n\nError:\n" + error,
                                     Value(), Value(std::move(extensions)));
}

Value rows_of(const db::QueryResult &result) {
  ValueList rows;
  rows.reserve(result.rows.size());
  for (const auto &r : result.rows) {
    ValueMap row;
    row.reserve(result.columns.size());
    // Bounded by both sizes: a result row shorter than the column list simply lacks the trailing
    // keys.
    for (size_t i = 0; i < result.columns.size() && i < r.size(); ++i) row.set(result.columns[i], r[i]);
    rows.push_back(Value(std::move(row)));
  }
  return Value(std::move(rows));
}

// Only database errors are rewrapped with the SQL; any other exception passes through unchanged.
Value run(db::Connection &con, const std::string &sql) {
  try {
    return rows_of(con.query(sql));
  } catch (const db::DatabaseError &e) {
    raise_query_failed(sql, e.what());
  }
}

// Inferred column names are arbitrary map keys, so an embedded quote is doubled: a"b becomes
// "a""b".
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool is_json_type(const std::string &type) { return type == "JSON"; }
// The length test demands an element type before the brackets: "BIGINT[]" is a list type, a bare
// "[]" is not.
bool is_list_type(const std::string &type) { return type.size() > 2 && type.ends_with("[]"); }

// A value in the kinds the appender and JSON text take: timestamps as their
// microseconds (exact), decimals and other scalars JSON lacks as text.
Value loadable(const Value &v, const std::string &type) {
  switch (v.kind()) {
    case Value::Kind::Timestamp: return Value(v.get<shared::Timestamp>().micros);
    case Value::Kind::Decimal: return Value(v.get<shared::Decimal>().text);
    case Value::Kind::Object:
      // An object's own string value wins whatever the column type. Without one, a JSON column
      // keeps the object for to_json to write out, and other columns get its printed form.
      if (v.as_object() && v.as_object()->string_value()) return Value(*v.as_object()->string_value());
      return is_json_type(type) ? v : Value(shared::py_str(v));
    case Value::Kind::Date:
    case Value::Kind::Time:
    case Value::Kind::Interval:
    case Value::Kind::BigInt:
    case Value::Kind::Uuid:
    case Value::Kind::Bytes: return Value(shared::py_str(v));
    default: return v;
  }
}

// The type guessed for a column from its values: the first non-null one
// decides (lists by their first non-null element).
std::string guess_type(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Bool: return "BOOLEAN";
    case Value::Kind::Int: return "BIGINT";
    case Value::Kind::Float: return "DOUBLE";
    case Value::Kind::Timestamp: return "TIMESTAMP";
    case Value::Kind::Map: return "JSON";
    case Value::Kind::List: {
      // Leading nulls are skipped, so [null, 3] gives BIGINT[]. A first element of another kind,
      // such as a map or a nested list, makes the whole column JSON, while an empty or all-null
      // list falls to VARCHAR[].
      for (const Value &item : v.as_list()) {
        if (item.is_null()) continue;
        if (item.is_string()) return "VARCHAR[]";
        if (item.is_int()) return "BIGINT[]";
        if (item.is_float()) return "DOUBLE[]";
        if (item.is_bool()) return "BOOLEAN[]";
        return "JSON";
      }
      return "VARCHAR[]";
    }
    // Dates, times, intervals, UUIDs, bytes and big integers end here as well, which agrees with
    // loadable() turning them into text.
    default: return "VARCHAR";
  }
}

// Columns come out in order of first appearance over all rows, not just the first. The rows {a:
// null} and {b: 1, a: 2.5} give a DOUBLE, b BIGINT. A column that is null throughout stays
// VARCHAR. Every row must already be known to be a map.
DataSchema infer_schema(const ValueList &rows) {
  DataSchema schema;
  // Runs parallel to the schema: it tells a VARCHAR that is still a placeholder from one guessed
  // from a value, so the first non-null value settles the type and later ones cannot change it.
  std::vector<bool> decided;
  for (const Value &row : rows) {
    for (const auto &[key, value] : row.as_map()) {
      size_t i = 0;
      while (i < schema.size() && schema[i].name != key) ++i;
      if (i == schema.size()) {
        schema.push_back({key, "VARCHAR"});
        decided.push_back(false);
      }
      if (!decided[i] && !value.is_null()) {
        schema[i].type = guess_type(value);
        decided[i] = true;
      }
    }
  }
  return schema;
}

// One element of a list column: scalars as they are, anything else as its
// JSON text.
Value list_element(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Float:
    case Value::Kind::String:
    case Value::Kind::Uuid:
    // Timestamps have to leave here as they are, because loadable() below would reduce them to a
    // bare count of microseconds.
    case Value::Kind::Timestamp: return v;
    default: {
      // Passing "JSON" keeps an object without a string value intact, so that it is serialised
      // rather than printed. A date becomes plain text and is returned without JSON quotes.
      const Value plain = loadable(v, "JSON");
      return plain.is_string() ? plain : Value(shared::to_json(plain, shared::JsonStyle::Compact));
    }
  }
}

// The value a column of `type` takes through the appender: list columns
// their list, JSON columns their JSON text, text columns a non-text value's
// JSON text.
Value appendable(const Value &v, const std::string &type) {
  // Has to come first: a null in a JSON column is stored as SQL NULL, not as the JSON text null.
  if (v.is_null()) return v;
  if (is_list_type(type) && v.is_list()) {
    ValueList items;
    items.reserve(v.as_list().size());
    for (const Value &item : v.as_list()) items.push_back(list_element(item));
    return Value(std::move(items));
  }
  const Value plain = loadable(v, type);
  // Precedes the plain text case below, so text bound for a JSON column is encoded as a JSON
  // string: abc is stored with its quotes, "abc".
  if (is_json_type(type)) return Value(shared::to_json(plain, shared::JsonStyle::Compact));
  // Undoes the conversion loadable() made. A plain integer in a TIMESTAMP column takes the same
  // path and is therefore read as microseconds: 1500000 becomes a timestamp of 1.5 seconds.
  if (type == "TIMESTAMP" && plain.is_int()) return Value(shared::Timestamp{plain.as_int()});
  if (type == "TIMESTAMP" && v.kind() == Value::Kind::Timestamp) return v;
  if (plain.is_string()) return plain;
  // The integer 5 in a VARCHAR column becomes the text 5. Lists and maps become JSON text whatever
  // scalar type the column has.
  if (type == "VARCHAR" || plain.is_list() || plain.is_map()) return Value(shared::to_json(plain, shared::JsonStyle::Compact));
  return plain;
}

// Creates `schema`.`table` and appends the rows (maps; a key the schema
// lacks is ignored, a missing one is NULL) with no SQL per row.
void append_table(db::Connection &con, const std::string &schema_name, const std::string &table,
                  const DataSchema &schema, const ValueList &rows) {
  if (schema.empty()) {
    // DuckDB has no table without columns; an empty row list still reads.
    con.execute("CREATE TABLE " + schema_name + "." + table + " (\"__empty__\" VARCHAR)");
    return;
  }
  // Only column names are quoted below. The schema name, table name and column types enter the SQL
  // verbatim, so callers must pass plain identifiers and valid DuckDB types.
  std::string create = "CREATE TABLE " + schema_name + "." + table + " (";
  for (size_t i = 0; i < schema.size(); ++i)
    create += (i ? ", " : "") + quote_identifier(schema[i].name) + " " + schema[i].type;
  con.execute(create + ")");
  std::vector<std::vector<Value>> values;
  values.reserve(rows.size());
  for (const Value &row : rows) {
    const ValueMap &m = row.as_map();
    std::vector<Value> out;
    out.reserve(schema.size());
    // Walks the schema rather than the row, because the appended values carry no names and must
    // stand in column order. With columns id and name, the row {name: "x"} gives NULL, "x".
    for (const auto &column : schema) {
      const Value *v = m.find(column.name);
      out.push_back(v ? appendable(*v, column.type) : Value());
    }
    values.push_back(std::move(out));
  }
  con.append_rows(schema_name, table, values);
}

// The registry tables as the SHOW FEATURES query reads them.
const DataSchema &features_schema() {
  // The names must match the keys of the store's rows: append_table looks values up by name, and a
  // name that matches no key loads as NULL without an error.
  static const DataSchema schema = {
      {"id", "VARCHAR"},         {"project_id", "VARCHAR"},      {"name", "VARCHAR"},
      {"function", "VARCHAR"},   {"params", "JSON"},             {"status", "VARCHAR"},
      {"position", "DOUBLE"},    {"description", "VARCHAR"},     {"meta", "JSON"},
      {"created_at", "TIMESTAMP"}, {"updated_at", "TIMESTAMP"},  {"created_by", "VARCHAR"},
      {"updated_by", "VARCHAR"}, {"unnamed_dependencies", "JSON"},
  };
  return schema;
}

// Filled from the same row list as the features table. Both hold id and project_id, so their rows
// can be joined on these.
const DataSchema &features_computed_schema() {
  static const DataSchema schema = {
      {"id", "VARCHAR"},         {"project_id", "VARCHAR"},  {"datatype", "VARCHAR"},
      {"signature", "VARCHAR"},  {"dependencies", "JSON"},   {"restrictions", "JSON"},
      {"properties", "JSON"},    {"inputs", "JSON"},         {"formula", "VARCHAR"},
  };
  return schema;
}

// The project's rows from the store in context (each row holds the columns
// of both tables).
Value read_registry_rows(const Value &store) {
  // A native store is read directly. Any other object qualifies by having a callable
  // read_project_rows attribute, and only that result needs the list check.
  if (auto direct = store.object_as<registry::RegistryStore>()) return direct->read_project_rows();
  if (store.is_object() && store.as_object()) {
    std::optional<Value> fn = store.as_object()->get_attr("read_project_rows");
    if (fn && fn->is_object() && fn->as_object() && fn->as_object()->is_callable()) {
      Value rows = fn->as_object()->call(shared::CallArgs{});
      if (!rows.is_list()) throw shared::TypeError("read_project_rows() must return a list of dicts");
      return rows;
    }
  }
  throw shared::ApplicationException(codes::kRegistryStoreNotInitialized,
                                     "SQLite store has not been initialized yet.");
}

std::unique_ptr<db::Connection> build_registry_connection() {
  const Value store = shared::get_registry_store();
  if (store.is_null())
    throw shared::ApplicationException(codes::kRegistryStoreNotInitialized,
                                       "SQLite store has not been initialized yet.");
  // The result is not used. The call stands outside the try block, so an exception from it reaches
  // the caller as it is instead of being reported as a failed connection.
  shared::get_current_identity_required();
  try {
    Value rows = read_registry_rows(store);
    auto con = setup_duckdb_connection_local();
    // A reference into `rows`, which must stay alive until both tables are loaded.
    const ValueList &list = rows.as_list();
    // Checked before any table is created, since append_table() takes each row as a map.
    for (const Value &r : list)
      if (!r.is_map()) throw shared::TypeError("a registry row must be a dict");
    con->execute(std::string("CREATE SCHEMA IF NOT EXISTS ") + kRegistryPrefix);
    append_table(*con, kRegistryPrefix, "features", features_schema(), list);
    append_table(*con, kRegistryPrefix, "features_computed", features_computed_schema(), list);
    return con;
  } catch (const shared::CodedException &e) {
    // What the store says of its own key is the answer, not a connection failure.
    if (e.code() == codes::kRegistryStoreNotInitialized || e.code() == registry::codes::kRegistryKeyNotConfigured ||
        e.code() == registry::codes::kRegistryDecryptionFailed)
      throw;
    // The new exception has its own code, so the original one is kept in the details, in the form
    // "code: message".
    ValueMap extensions;
    extensions.set("error_details", Value(e.code() + ": " + e.message()));
    throw shared::ApplicationException(codes::kDatabaseConnectionFailed,
                                       "Could not copy the registry rows of the project into DuckDB.", Value(),
                                       Value(std::move(extensions)));
  } catch (const std::exception &e) {
    ValueMap extensions;
    extensions.set("error_details", Value(std::string(e.what())));
    throw shared::ApplicationException(codes::kDatabaseConnectionFailed,
                                       "Could not copy the registry rows of the project into DuckDB.", Value(),
                                       Value(std::move(extensions)));
  }
}

}  // namespace

std::string get_registry_db_prefix() { return kRegistryPrefix; }

std::unique_ptr<db::Connection> setup_duckdb_connection_local() {
  return std::make_unique<db::Connection>(locked_down_memory());
}

// The first call in a request copies the project's rows, and later calls reuse that connection.
// Queries therefore see a snapshot: changes to the store show up only after
// drop_request_duckdb_connection() and a rebuild. The returned reference is owned by the holder in
// the context and must not be used after that holder is closed or dropped.
db::Connection &setup_duckdb_connection() {
  if (auto held = std::dynamic_pointer_cast<RegistryConnection>(shared::get_duckdb_connection()))
    if (held->connection()) return *held->connection();
  // Built before the context is touched, so a failure leaves nothing half-made there and the next
  // call tries again.
  auto made = std::make_shared<RegistryConnection>(build_registry_connection());
  shared::set_duckdb_connection(made);
  return *made->connection();
}

void drop_request_duckdb_connection() {
  if (auto held = shared::get_duckdb_connection()) {
    // An error while closing is swallowed so that the context slot is cleared in every case.
    try {
      held->close();
    } catch (...) {
    }
  }
  shared::set_duckdb_connection(nullptr);
}

// The connection is obtained before run() starts, so a failure to build it keeps its own error
// code and is not reported as a failed query.
Value query_duckdb(const std::string &sql) { return run(setup_duckdb_connection(), sql); }

Value query_duckdb_local(const std::string &sql) {
  auto con = setup_duckdb_connection_local();
  return run(*con, sql);
}

// The SQL reads the rows from a table named data_table. With an empty `schema` the columns are
// inferred from the rows; otherwise the given one decides, and row keys outside it are ignored.
Value query_dict_with_duckdb(const Value &rows, const std::string &sql, const DataSchema &schema) {
  if (!rows.is_list()) throw shared::TypeError("data_dict must be a list of dicts");
  const ValueList &list = rows.as_list();
  for (const Value &r : list)
    if (!r.is_map()) throw shared::TypeError("data_dict must be a list of dicts");
  auto con = setup_duckdb_connection_local();
  try {
    append_table(*con, "main", "data_table", schema.empty() ? infer_schema(list) : schema, list);
  } catch (const db::DatabaseError &e) {
    // Reports the caller's SQL even though the failure came from creating or filling data_table,
    // before that SQL ran.
    raise_query_failed(sql, e.what());
  }
  return to_plain_value(run(*con, sql));
}

// Rebuilds lists and maps at every level and returns other values unchanged. The recursion goes as
// deep as the value is nested.
Value to_plain_value(const Value &value) {
  if (value.is_list()) {
    ValueList out;
    out.reserve(value.as_list().size());
    for (const Value &item : value.as_list()) out.push_back(to_plain_value(item));
    return Value(std::move(out));
  }
  if (value.is_map()) {
    ValueMap out;
    out.reserve(value.as_map().size());
    for (const auto &[k, v] : value.as_map()) out.set(k, to_plain_value(v));
    return Value(std::move(out));
  }
  return value;
}

void register_show_catalogue_queries() {
  auto &table = orchestrator::registration_table();
  // The lambdas capture nothing, so the table can keep them without any lifetime concern; the
  // connection is looked up anew at each call.
  table.query_duckdb.bind([](const std::string &sql) { return query_duckdb(sql); });
  table.query_duckdb_local.bind([](const std::string &sql) { return query_duckdb_local(sql); });
}

}  // namespace tarnwick::actions
