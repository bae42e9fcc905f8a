// ARRAY_MERGE_JOIN_FN features learn the INPUT features upstream of them as
// their `feature_keys`, which the writer's merge-join layer keys rows by.
#pragma once

#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// The names among `feature_name` and then its upstream features (feature
// literals followed, in the order the closure finds them) whose function is
// exactly INPUT. Shared with the TRANSFORM_U key rewrite.
std::vector<std::string> get_input_features_from_dependencies(const std::string &feature_name,
                                                              datamodel::LocalFeatures &local_features);

// Sets `feature_keys` on every ARRAY_MERGE_JOIN_FN feature and appends its
// inputs to the set's intermediary nodes (repeats kept).
void rewrite_features_array_merge_join(datamodel::LocalFeatures &local_features);

// Kept for machine-learning sources; nothing to rewrite yet.
void rewrite_external_ml(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
