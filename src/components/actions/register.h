// Binds the statement actions and their shared helpers into the request
// entry's service table.
#pragma once

namespace tarnwick::actions {

void register_statement_actions_component();

}  // namespace tarnwick::actions
