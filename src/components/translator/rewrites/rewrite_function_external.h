// EXTERNAL_SQL and EXTERNAL_VIEW features return a row mapped from a line of
// a user's query. The SQL writer handles them as two features: a query
// feature "<NAME>_QUERY" whose SQL wraps the user's query and adds a
// "final_row" column holding only the fields the request reads, and an
// extract feature that takes over the external feature's name and reads
// that column.
#pragma once

#include <string>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// The wrapper around a user's query (rendered with `fields`, `query`,
// `language` and `LanguageEnum`).
const std::string &external_query_wrapper_template();

void rewrite_function_external(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
