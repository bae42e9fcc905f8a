// Text forms of a query result for the command-line tool: an aligned table,
// CSV (RFC 4180 quoting) and JSON (an array of objects).
#pragma once

#include <string>

#include "db/duckdb_connection.h"

namespace tarnwick::db {

// Cell text as a SQL client shows it: dates as 2024-01-31, NULL as "NULL",
// nested values in DuckDB's literal style.
std::string cell_text(const shared::Value &value);

std::string format_table(const QueryResult &result);
std::string format_csv(const QueryResult &result);
std::string format_json(const QueryResult &result);

}  // namespace tarnwick::db
