// The entry of type inference: given the features a caller asks for and the
// set that defines them, visits their dependency closure in layer order
// (names in code-point order within a layer) and stores on every feature
// its type and signature (when still unknown), its restrictions and the
// types of its identifier parameters. The set is changed in place; nothing
// is rolled back when a feature fails.
//
// The hub operations `compute_local_features_base` and `infer_attributes`
// of LocalFeatures run it (register_type_inference_component).
#pragma once

#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "shared/enums.h"

namespace tarnwick::translator::inference {

using datamodel::LocalFeatures;

// Types the closure of `feature_names` and returns the same set. The set's
// language must be set. `follow_feature_literals` decides whether features
// named by feature literals belong to the closure.
LocalFeatures &compute_local_features_with_inferred_attributes(const std::vector<std::string> &feature_names,
                                                               LocalFeatures &local_features,
                                                               bool follow_feature_literals);

// Called right after a walk with `follow_feature_literals`: when that walk
// visited every feature of `set` and left all of them typed, the set notes
// the records it left. A later walk of that flag, over names of a set that
// holds those very records lent to it (a share() of this set, which
// changes none of them), returns at once, having nothing to do; a walk over
// a set holding some of them passes over those whose dependencies are such
// records too, or records that have the type and declare the restrictions
// the noted ones had. The note serves every later walk of such a set.
void remember_inferred_set(LocalFeatures &set, bool follow_feature_literals);

// The closure of `feature_names` in visiting order: by layer, then by name.
std::vector<std::string> inference_visiting_order(const std::vector<std::string> &feature_names,
                                                  const LocalFeatures &local_features, bool follow_feature_literals);

// The declared restrictions of the feature's function and of the functions
// of its direct dependencies (feature literals followed), each once, in
// RestrictionEnum declaration order. Restrictions travel one level only.
std::vector<shared::RestrictionEnum> infer_feature_restrictions(const std::string &feature_name,
                                                                const LocalFeatures &local_features);

// Gives each identifier parameter of the feature whose type is unknown (or
// absent) the type its name resolves to; other parameters, and anything
// nested inside a parameter, are left as they are. Returns the feature.
datamodel::FeaturePtr set_expr_types(const std::string &feature_name, const LocalFeatures &local_features);

// Binds the hub operations compute_local_features_base(language) and
// infer_attributes(names, follow_feature_literals).
void register_type_inference_component();

}  // namespace tarnwick::translator::inference
