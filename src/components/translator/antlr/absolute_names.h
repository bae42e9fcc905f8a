// Absolute names of parsed features: the namespace step of feature
// extraction. Each statement's feature identifiers are resolved with that
// statement's own namespaces (its USE, CREATE FEATURES ... IN and FROM
// namespaces), all statements by one resolver, so that a feature defined
// twice in the request is refused. A use of a name that some statement of
// the request defines takes the name its defining statement gave it,
// wherever the use stands. The node ids of the identifiers then carry
// their absolute names ("LOCAL." and "MAIN." dropped), and the step is
// reported as "namespace_resolution_log".
#pragma once

#include "datamodel/misc/ordered_map.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::Value;

// Stamps "feature_absolute_name" on the values (a list of mappings, changed
// in place) whose node id resolved; values of nested queries take no part
// in the resolution. Returns the list it was given.
const Value &add_absolute_names_to_antlr_features(const Value &antlr_features);

// Node id -> absolute name for the feature identifiers among the values.
datamodel::OrderedMap<std::string> get_absolute_names_from_antlr_features_new(const Value &antlr_features);

// Python's datetime.now(timezone.utc).isoformat().
std::string utc_now_isoformat();

}  // namespace tarnwick::translator::antlr
