// Helpers shared by the feature-graph rewrites.
//
// Every rewrite takes the request's local-features set and changes that
// very set: it enters generated features, replaces entries, edits a
// feature's function or parameters on the feature itself, and removes
// names. The hub method of a rewrite's name runs it on the set itself, never
// on a copy laid back afterwards: an overlay only deletes through an empty
// feature, so a copy would bring back every name the rewrite removed.
#pragma once

#include <string>
#include <string_view>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// A new set: `local_features` with `local_features_overwrite` laid over it.
// The overlay's feature wins for every name it holds; a name whose chosen
// feature is empty (no function) is left out, which is how an overlay
// deletes. Order is the union's (the first set's names, then the overlay's
// new ones). Neither input changes; the features are shared, not copied.
// The parameter `param_name` of a feature taken from the set's snapshot
// (possibly an unnamed dependency the set does not hold by name); a missing
// parameter raises ApplicationException "PARAM-NOT-FOUND" as the lookup's
// get_feature_param does.
datamodel::ExprPtr own_param(const std::string &feature_name, const datamodel::Feature &feature,
                             std::string_view param_name);

// `name` as written into generated SQL: unchanged when it is a plain
// identifier (ASCII letter or "_", then letters, digits, "_"), otherwise
// quoted for the dialect, so that no name can change the statement.
std::string sql_name(const std::string &name, shared::LanguageEnum language);

datamodel::LocalFeaturesPtr merge_feature_rewrites(const datamodel::LocalFeatures &local_features,
                                                   const datamodel::LocalFeatures &local_features_overwrite);

}  // namespace tarnwick::translator::rewrites
