// DROP, ALTER and CREATE of persistent features: the definition-changes
// action of a request.
#pragma once

#include "components/orchestrator/services.h"

namespace tarnwick::actions {

// Returns at once, before any registry store is looked for, when the request
// holds no DROP or ALTER statement and no persistent feature. The changes
// themselves are not built yet: such a request fails with the coded
// "COMPONENT-NOT-REGISTERED" error of the definition-changes component.
void wenvold(const orchestrator::StatementActionArgs &args);

// Binds the `wenvold` slot.
void register_definition_changes_component();

}  // namespace tarnwick::actions
