// SHOW: stored features, the language's functions, their signatures and
// examples, the documentation pages and the JDBC view of the project.
//
// Each non-JDBC entity writes a Corvex query over its rows, has it
// translated into DuckDB SQL by a nested request, runs that SQL on the
// engine's own locked-down DuckDB (the project's registry rows for
// features, the in-memory catalogue loaded as "data_table" otherwise) and
// reports the rows, a static SQL statement that returns them in the
// request's language, and the column list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/orchestrator/services.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::actions {

using shared::LanguageEnum;
using shared::Value;

// The action: every SHOW_ENTITIES record of `args.actions`, in order.
void show_entities(const orchestrator::StatementActionArgs &args);

// The query texts: (DuckDB SQL, output columns as [name, type] pairs) of
// the nested translation of each entity's query; `action` is the SHOW
// action's data map.
std::pair<std::string, Value> generate_sql_for_show_features(const Value &action);
std::pair<std::string, Value> generate_sql_for_show_functions(const Value &action);
std::pair<std::string, Value> generate_sql_for_show_function_signatures(const Value &action);
std::pair<std::string, Value> generate_sql_for_show_function_tests(const Value &action);
std::pair<std::string, Value> generate_sql_for_show_docs(const Value &action);

// The Corvex text each builder would translate (the rendered template).
std::string render_show_query(const std::string &template_text, const Value &action,
                              const std::vector<std::string> &default_columns, const Value &default_order,
                              int64_t default_limit, bool features);

// The condition "names at most `level` dots below one of `namespaces`";
// "_", "%" and "\" of a namespace match only themselves.
std::string generate_sql_filter_for_namespaces(const std::vector<std::string> &namespaces, int64_t level);

// The JDBC view of a project, set by the host. Each call answers a pair
// [anything, rows or null].
class JdbcCatalog {
 public:
  virtual ~JdbcCatalog() = default;
  virtual Value get_schemas(LanguageEnum language, const std::string &project_id) = 0;
  virtual Value get_tables_by_schema(LanguageEnum language, const std::string &project_id,
                                     const std::string &schema) = 0;
  virtual Value get_columns_by_table(LanguageEnum language, const std::string &project_id, const std::string &schema,
                                     const std::string &table) = 0;
  // Rows (lists) to maps keyed by the column names.
  virtual Value entities_to_entities_dict(const Value &rows, const Value &columns);
};
void set_jdbc_catalog(std::shared_ptr<JdbcCatalog> catalog);
// The host's catalog, else the view of the project's registry.
std::shared_ptr<JdbcCatalog> jdbc_catalog();
// The project's registry as a JDBC catalog: namespaces as schemas,
// features as tables of one column.
std::shared_ptr<JdbcCatalog> registry_jdbc_catalog();

// Binds show_entities and the query slots.
void register_show_catalogue_component();

}  // namespace tarnwick::actions
