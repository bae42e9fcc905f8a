// Answers the engine computes itself (DESCRIBE, FORMAT, SHOW CREATE, SHOW,
// EXPLAIN) handed back as one SQL statement over literal rows in the target
// language, so that the host runs every answer like a translated query; and
// the column selection of the SHOW texts (COLUMNS, INCLUDE, EXCLUDE).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::actions {

// `data`: list of row maps; `fixed_columns`: list of [name, type text] pairs,
// or null for the rows' keys typed VARCHAR. A wrong kind raises TypeError.
std::string generate_query_sql_to_return_static_data(const shared::Value &data, const shared::Value &fixed_columns,
                                                     shared::LanguageEnum language);

// One column description: the column (a name or a Corvex expression) and
// its alias.
using ColumnSpec = std::pair<std::string, std::optional<std::string>>;
struct ColumnsToDisplay {
  std::vector<ColumnSpec> columns_computed;
  std::vector<ColumnSpec> columns_displayed;
};
// `options`: the statement's options map ("COLUMNS", "INCLUDE", "EXCLUDE":
// lists of [expression text, alias or null] pairs).
ColumnsToDisplay compute_columns_to_display(const shared::Value &options,
                                            const std::vector<std::string> &base_columns_names,
                                            const std::vector<std::string> &dependency_columns_names);

// The four statement texts.
extern const char *const kStaticNoColumnTemplate;
extern const char *const kStaticNoRowTemplate;
extern const char *const kStaticNoRowBigQueryTemplate;
extern const char *const kStaticRowsTemplate;

}  // namespace tarnwick::actions
