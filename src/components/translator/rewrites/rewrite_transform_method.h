// TRANSFORM names how it runs through its optional "method" parameter; each
// way is a function of its own. This rewrite gives every TRANSFORM feature
// the function its method selects and drops the parameter, so that later
// stages see only the concrete functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// Method text -> function, in the order the error message lists them.
const std::vector<std::pair<std::string, std::string>> &method_to_function();

// Rewrites every TRANSFORM feature of the set in place; UserException
// "TRANSFORM-METHOD-NOT-FOUND" for a method that is not in the table.
void rewrite_transform_method(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
