// Constants worked out while the query is translated (EVAL_CONST).
//
// An EVAL_CONST feature holds a Corvex formula and the type it must yield.
// When the formula names nothing but the query's constants, the rewrite
// evaluates it on the embedded database and replaces the feature by a VALUE
// feature holding the result. All such features of a set are evaluated
// together: one nested request (reference "eval_const_rewrite", DuckDB)
// translates them, and one run of its SQL on a fresh in-memory connection
// gives their values and TYPEOF texts. Either every evaluated feature is
// replaced or none is.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::translator::rewrites {

// A constant's value as Corvex literal text: NULL, TRUE/FALSE, integers,
// decimals with their scale, doubles in shortest round-trip form, quoted
// texts ('' for '), TIMESTAMP '...', DATE '...', INTERVAL '<seconds>' SECOND
// (months counted as 30 days, seconds truncated toward zero) and
// ARRAY[...] of these; anything else in its plain text form.
std::string format_const_value_for_corvex(const shared::Value &value);

// The feature names a formula mentions, or nullopt (with a warning) when it
// is not one well-formed expression. The formula must parse on its own as
// one expression covering all of its tokens and must not end inside a line
// comment: it is pasted between parentheses into a larger request, and
// anything else could close them and add select items or statements.
std::optional<std::set<std::string>> extract_identifiers_from_formula(const std::string &formula);

// True when the formula is well-formed and every name it mentions is in
// `available_names` (a formula naming nothing is resolvable).
bool formula_is_resolvable(const std::string &formula, const std::set<std::string> &available_names);

// Evaluates the resolvable EVAL_CONST features of the set and replaces them
// by VALUE features, in place. Failures of the evaluation raise
// UserException "EVAL-CONST-EVALUATION-FAILED" quoting the inner error, and
// leave the set unchanged.
void rewrite_eval_const(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
