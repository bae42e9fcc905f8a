// SELECT: each SELECT statement of the request turned into the clause record
// of the translation pipeline, translated over a clone of the reference's
// local-features base, and reported as SQL text with its inputs and outputs.
#pragma once

#include <string>
#include <vector>

#include "components/orchestrator/services.h"
#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::actions {

void select_features(const orchestrator::StatementActionArgs &args);

// SELECT TRACE: the selection widened to every named feature it reads,
// ordered by layer, then name. Aggregates and UNNEST on the way refuse.
std::vector<std::string> expand_trace_features(const std::vector<std::string> &features_to_select,
                                               datamodel::LocalFeatures &local_features);

// A clone of the local-features base of the current reference (an empty set
// when none is stored).
datamodel::LocalFeaturesPtr clone_local_features_base();
// The same copy made lazily (LocalFeatures::share): the base's features are
// copied as the request writes them.
datamodel::LocalFeaturesPtr share_local_features_base();

}  // namespace tarnwick::actions
