// Aggregates that share a grouping are computed together: one AGGREGATE
// feature per grouping carries copies of its members under their feature
// references, and each member becomes an EXTRACT of its position in it.
#pragma once

#include <string>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// "FEATURE_OR_FIELD_" + alphanum_hash(name): the name under which a computed
// feature travels in generated rows, the same in every rewrite.
std::string feature_to_feature_ref(const std::string &feature_name);

// alphanum_hash of the grouping's names (the values of the `group_by`
// array's elements), sorted and joined with ", ": equal for the same
// features in any order, and the hash of "" without a grouping.
std::string _group_by_to_group_by_ref(const datamodel::ExprPtr &group_by, const datamodel::LocalFeatures &local_features);

void rewrite_features_agg_full_table(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
