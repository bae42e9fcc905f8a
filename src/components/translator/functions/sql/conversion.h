// Texts of the conversion functions that the expression writer reads too.
#pragma once

#include <string>

namespace tarnwick::translator::functions {

// The EXTRACT text of Trino, DuckDB and BigQuery (one text, branching on
// the render variable `language`).
const char *extract_template_text();

// The DuckDB text of CAST-like `fn` (CAST, TRY_CAST): rows and arrays of
// rows rebuilt, any other value `fn`(expr AS type).
std::string duckdb_cast_template_text(const std::string &fn);

}  // namespace tarnwick::translator::functions
