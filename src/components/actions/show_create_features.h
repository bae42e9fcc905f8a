// SHOW CREATE FEATURES: one CREATE FEATURES statement that defines the
// named features and everything they read, printed as Corvex text.
#pragma once

#include "components/orchestrator/services.h"

namespace tarnwick::actions {

void show_create_features(const orchestrator::StatementActionArgs &args);

}  // namespace tarnwick::actions
