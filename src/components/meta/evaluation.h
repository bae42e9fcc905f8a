// Constant evaluation and token replacement: the constants query of a text
// is run once as a nested DuckDB request whose SQL runs on the engine's
// locked-down DuckDB, and the single result row replaces the @echo() and
// @literal() tokens and yields the named constant values.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "components/meta/scanners.h"
#include "shared/value.h"

namespace tarnwick::meta {

using shared::Value;

// Takes the constants query, returns its one row (column name -> value).
using EvaluateQueryFn = std::function<Value(const std::string &)>;

// The text form of a value wherever the pre-processor writes one into text:
// text as is, integers in decimal, booleans True/False, null NULL, other
// kinds as DuckDB writes them when cast to VARCHAR.
std::string value_text(const Value &value);

// Runs the constants query (a nested request under "meta_evaluation", then
// its SQL through query_duckdb) and returns its one row.
Value evaluate_query(const std::string &query);

// (final text, constant values); reports "metaprogramming_debug".
std::pair<Text, Value> process_text_with_evaluation_and_store_constants(TextView text,
                                                                         const EvaluateQueryFn &evaluate_query_func);
// The same without the debug record and the constant values.
Text process_text_with_evaluation(TextView text, const EvaluateQueryFn &evaluate_query_func);

// Every @echo()/@literal() token of `text` replaced by its value in
// `evaluation_results`.
Text replace_at_tokens_with_results(TextView text, const Value &evaluation_results);

}  // namespace tarnwick::meta
