// The GROUP BY aggregates: the generators of their SQL templates, shared
// with the window module's statistical members, and the module's
// registration.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datamodel/functions/function.h"
#include "shared/enums.h"

namespace tarnwick::translator::functions::sql {

using TemplateMap = std::vector<std::pair<shared::LanguageEnum, datamodel::TemplateEntry>>;

// The template of the aggregate `function` ("AGG_SUM"; "AGG_" and "WF_" are
// removed to give the SQL name) in `language`: the call over its arguments,
// restricted by the optional condition (a FILTER clause on Trino and
// DuckDB; IF(condition, value, NULL) around each value on DataFusion and
// BigQuery), cast to the result type.
// The empty text for a language other than TRINO, DUCKDB, DATAFUSION and
// BIGQUERY.
std::string generate_aggregation_templates(const std::string &function, shared::LanguageEnum language);
// The four dialect texts, keyed TRINO, DUCKDB, DATAFUSION, BIGQUERY in this
// order; no generic SQL key.
TemplateMap generate_all_aggregation_templates(const std::string &function);

// The BigQuery formulas of REGR_SLOPE, REGR_INTERCEPT and REGR_R2 (record
// names "AGG_REGR_..."); each aggregate of a formula sees only the rows where
// both variables are given, as the regression functions themselves do.
std::string regression_template_bigquery(const std::string &function);

// The templates of ARRAY_AGG with its ORDER BY keys, LIMIT and OFFSET.
TemplateMap array_agg_templates();

void register_aggregate_functions();

}  // namespace tarnwick::translator::functions::sql
