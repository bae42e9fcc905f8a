// DESCRIBE: the full records of the named features (local definitions
// first, then the registry), reported as "entities" and answered as one
// JSON text. Credentials in the records are redacted.
#pragma once

#include "components/orchestrator/services.h"
#include "datamodel/expr_and_features/feature.h"

namespace tarnwick::actions {

void describe(const orchestrator::StatementActionArgs &args);

// A copy of the feature in which every value reachable from a credential
// slot of its call (and of its unnamed dependencies' calls) is replaced by
// the redaction placeholder, and every connection text keeps everything
// but its user-info. The feature itself is unchanged.
datamodel::FeaturePtr redact_feature_secrets(const datamodel::Feature &feature);

}  // namespace tarnwick::actions
