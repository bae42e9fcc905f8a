// Readers of small tables carried inside a query as CSV text or a JSON
// array of objects. They check the data against the columns asked for and
// give one row of SQL literals per data record; they detect no types.
//
// Value literals are written with the dialect's own string literal rules,
// so no character of the data can end a literal early. Every fault of the
// data is a UserException with an EXTERNAL-COLUMNS-* code and the given
// location; nothing else leaves the readers for any input text.
//
// These readers depend on the shared foundations and the dialect quoting
// only, so that they can be built and fuzzed on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/enums.h"
#include "shared/json_reader.h"
#include "shared/value.h"

namespace tarnwick::translator::rewrites {

// One row per data record, one SQL literal per source column, in
// source-column order.
using ValueRows = std::vector<std::vector<std::string>>;

// The SQL literal of one value read from inline data: NULL for null, else
// the value's text (JSON text for nested values) as a string literal.
std::string escape_sql_value(const shared::JsonNode &value, shared::LanguageEnum language);

// One CSV record reader, as the host's csv module reads with its defaults.
// Throws std::runtime_error with the fault's description.
std::vector<std::vector<std::string>> read_csv_records(std::string_view text);

// The value rows of CSV text (a header record, then data records) and of a
// JSON array of objects. Column names match header cells and member keys
// after lower-casing (the last of several matching cells or keys wins).
ValueRows read_csv_value_rows(const std::string &csv_content, const std::vector<std::string> &source_columns,
                              const std::string &feature_name, const shared::Value &location,
                              shared::LanguageEnum language);
ValueRows read_json_value_rows(const std::string &json_content, const std::vector<std::string> &source_columns,
                               const std::string &feature_name, const shared::Value &location,
                               shared::LanguageEnum language);

}  // namespace tarnwick::translator::rewrites
