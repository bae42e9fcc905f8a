// The JSON form of a feature record (what DESCRIBE reports): the fields in
// declared order, the parameters as expression dicts, the type as its
// Corvex text, the id as canonical text, enumeration members as names,
// unnamed dependencies as nested maps of the same form.
#pragma once

#include "datamodel/expr_and_features/feature.h"

namespace tarnwick::datamodel {

ValueMap feature_to_dict(const Feature &feature);

}  // namespace tarnwick::datamodel
