// Small rewrites that prepare look-ups and bindings for the SQL writer:
// key look-ups get the indexed array as their own `base`, BIND_VALUE
// becomes BIND_VALUES over a one-element array, and features bound by a
// BIND_VALUES over an array feature are checked to be inputs.
#pragma once

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// Gives every ELEMENT_AT_KEY / ELEMENTS_AT_KEY feature a `base` parameter
// referencing the array its index feature is built over (the index may be
// a registry feature).
void rewrite_element_at_key_or_keys(datamodel::LocalFeatures &local_features);

// Replaces every BIND_VALUE feature N by a BIND_VALUES feature over a new
// ARRAY_CONSTRUCTOR feature "UNNAMED_FEATURE_" + alphanum_hash(N).
void rewrite_bind_value(datamodel::LocalFeatures &local_features);

// Features bound by a BIND_VALUES over an array feature must be inputs. In
// strict mode the first computed one raises "BOUND-FEATURE-NOT-INPUT" with
// the INPUT definition to add; otherwise it is replaced by that definition.
void rewrite_bound_feature_definitions(datamodel::LocalFeatures &local_features, bool strict_mode = false);

}  // namespace tarnwick::translator::rewrites
