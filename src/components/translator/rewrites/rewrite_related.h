// RELATED(x VIA y): the value of x, a feature over an INPUT of another
// entity, for the key that y gives. Each RELATED feature becomes a one-field
// row holding y, an EXTEND of that row computing x with x's one INPUT (or
// the first GROUP BY key of the aggregate x rests on) bound to the field,
// and an EXTRACT of the added field under the RELATED feature's own name.
#pragma once

#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// Names upstream of `feature_name` (not the feature itself) whose feature in
// the set has the function INPUT or INPUT_TRANSFORM_L, in upstream order;
// feature literals are not followed.
std::vector<std::string> get_input_features(const std::string &feature_name, datamodel::LocalFeatures &local_features);

// The first element of the first non-empty `group_by` array among the
// aggregates of `feature_name` and its upstream features (in that order), or
// nullptr.
datamodel::ExprPtr find_group_by_in_dependencies(const std::string &feature_name,
                                                 datamodel::LocalFeatures &local_features);

void rewrite_related(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
