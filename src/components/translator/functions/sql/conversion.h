// Texts of the conversion functions that the expression writer reads too.
#pragma once

namespace tarnwick::translator::functions {

// The EXTRACT text of Trino, DuckDB and BigQuery (one text, branching on
// the render variable `language`).
const char *extract_template_text();

}  // namespace tarnwick::translator::functions
