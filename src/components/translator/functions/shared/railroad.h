// Railroad-diagram sources of the operator records' documentation: the
// variadic keyword forms, the GROUP BY aggregates and the window calls.
// Every text begins with a line feed and has none at the end; names are
// inserted as given, without escaping.
#pragma once

#include <string>

namespace tarnwick::translator::functions {

// NAME(VALUE, VALUE [, VALUE]...): one value and a comma, then one or more
// values separated by commas, so the diagram demands at least two values.
std::string generate_unbounded_railroad(const std::string &function_name, const std::string &value_name);

// NAME(expr) [FILTER (WHERE condition)] [GROUP BY feature [, feature]...].
std::string generate_aggregation_railroad(const std::string &function_name);
// The same with the two arguments expr_y, expr_x (dependent variable first).
std::string generate_aggregation_railroad_two_args(const std::string &function_name);
// APPROX_PERCENTILE(expr, percentile) with the same optional clauses.
std::string generate_aggregation_railroad_approx_percentile();

}  // namespace tarnwick::translator::functions
