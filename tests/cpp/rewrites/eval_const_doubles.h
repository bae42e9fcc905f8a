// Doubles of the two services constant evaluation reaches: the nested
// request, which records what it was asked and answers with a fixed SQL
// text, and the local DuckDB run, which runs that text on a fresh
// locked-down in-memory connection and returns the rows as column name ->
// value maps.
#pragma once

#include <string>
#include <vector>

#include "components/orchestrator/services.h"
#include "db/duckdb_connection.h"
#include "shared/exceptions.h"

namespace tw_test {

inline tarnwick::shared::Value run_duckdb_local(const std::string &sql) {
  namespace sh = tarnwick::shared;
  tarnwick::db::ConnectionOptions options;
  options.locked_down = true;
  tarnwick::db::Connection connection(options);
  tarnwick::db::QueryResult result;
  try {
    result = connection.query(sql);
  } catch (const tarnwick::db::DatabaseError &e) {
    throw sh::ApplicationException("DUCKDB-QUERY-FAILED", std::string("An error occurred in the generated DuckDB query.\n\nQuery:\n") +
                                                              sql + "\n\nError:\n" + e.what());
  }
  sh::ValueList rows;
  for (const auto &cells : result.rows) {
    sh::ValueMap row;
    for (size_t k = 0; k < cells.size() && k < result.columns.size(); ++k) row.set(result.columns[k], cells[k]);
    rows.push_back(sh::Value(std::move(row)));
  }
  return sh::Value(std::move(rows));
}

// Binds both slots of `over`. Each nested request is recorded and answered
// with `query_sql` under its own reference.
struct EvalConstDoubles {
  std::vector<tarnwick::orchestrator::RequestArgs> requests;
  std::string query_sql;

  void bind(tarnwick::orchestrator::ServicesOverride &over) {
    namespace sh = tarnwick::shared;
    over->safe_query_tw_helper.bind([this](const tarnwick::orchestrator::RequestArgs &args) {
      requests.push_back(args);
      const std::string ref = args.reference.value_or("default");
      return sh::Value(sh::ValueMap{
          {"data", sh::Value(sh::ValueMap{{ref, sh::Value(sh::ValueMap{{"query_sql", sh::Value(query_sql)}})}})},
          {"errors", sh::Value(sh::ValueList{})},
          {"debug_mode", sh::Value(false)},
          {"reference", sh::Value(ref)},
      });
    });
    over->query_duckdb_local.bind(&run_duckdb_local);
  }
};

}  // namespace tw_test
