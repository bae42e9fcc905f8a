// PREPARE: the features that the request's SELECT statements name, written
// once as Corvex text through the translation pipeline.
#pragma once

#include "components/orchestrator/services.h"

namespace tarnwick::actions {

void prepare_prepared_statement(const orchestrator::StatementActionArgs &args);

}  // namespace tarnwick::actions
