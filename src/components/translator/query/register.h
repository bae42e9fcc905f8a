// Wiring of the SQL writer's query module into the engine.
#pragma once

namespace tarnwick::translator::query {

// Installs the module's services for the other components: the literal
// display that the pretty-printer writes literals with (its lookup table),
// the pretty-printer as the formatter of create_formula, the main-road
// layer writers and create_query in the service table. Called once
// from register_engine_components().
void register_sql_writer_query_component();

}  // namespace tarnwick::translator::query
