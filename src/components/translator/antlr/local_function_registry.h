// Loading the user functions that a request's features call into the
// request's local function registry, and refusing names that cannot be
// called (macros, plain features, unknown names).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::antlr {

// Whether the current function registry (built-ins, aliases and loaded
// local functions) knows `function_name`.
bool is_function_registered_or_alias(std::string_view function_name);

// A call of a name that is no declared function whose written name is empty
// (`(1, 2)` parses as such a call) raises "FUNCTION-NAME-EMPTY" located at
// the call; any other feature passes.
void check_called_name(const std::string &feature_name, const datamodel::Feature &feature,
                       const datamodel::LocalFeatures &local_features);

// Examines every name in order; an empty name raises "FUNCTION-NAME-EMPTY"; a null entry (nullopt) raises
// "FEATURE-CANNOT-BE-NONE" before anything is loaded.
void load_functions_in_local_function_registry(const std::vector<std::optional<std::string>> &functions,
                                               const datamodel::LocalFeatures &local_features);

// The distinct function names of the set's features, in set order, that the
// set has not examined before (the set's hub operation).
void load_functions_of_local_features(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::antlr
