// TRANSFORM_U features get their aggregation key as `feature_keys`: the BY
// feature, else the INPUT features the transformation rests on, else no key
// when the transformed data is constant.
#pragma once

#include <string>
#include <vector>

#include "components/translator/rewrites/rewrite_features_array_merge_join.h"
#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// Neither the feature nor anything upstream of it (feature literals
// followed) reads an input, a binding or an external source.
bool is_constant_context(const std::string &feature_name, datamodel::LocalFeatures &local_features);

// Raises UserException "TRANSFORM-MISSING-AGGREGATION-KEY" for a feature
// without any of the three keys.
void rewrite_features_transform_u(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
