// TRANSFORM ... METHOD LAMBDA carries its USING query as text, as every
// TRANSFORM does; its writer needs that query as the lambda's own scope: the
// features the query defines (its fields) and the clauses of its SELECT.
#pragma once

#include <string>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// The parameters of a TRANSFORM_L read from its USING query: "fields" (one
// FEATURE literal per feature the query defines) and one parameter per
// clause of the query's SELECT ("select", "select_alias", "where", ...).
// A query that does not parse fails with its syntax error; one that is not
// a single SELECT with "TRANSFORM-L-QUERY-NOT-A-SELECT".
datamodel::ExprMap transform_lambda_params(const std::string &raw_query);

}  // namespace tarnwick::translator::rewrites
