// The template global date_unit(node): the canonical upper-case name of the
// time unit that a literal argument names ('day', 'Days', 'DAY_OF_WEEK',
// ...). Any other text, or an argument that is not a literal, refuses the
// call with "DATE-UNIT-NOT-RECOGNIZED", so that only names from the fixed
// unit table are ever written into SQL as keywords.
#pragma once

#include <string>

#include "shared/value.h"

namespace tarnwick::translator::functions {

// The canonical unit of `node` (a data-model expression); raises the
// UserException described above.
std::string date_unit_of(const shared::Value &node);

shared::Value date_unit_global();

}  // namespace tarnwick::translator::functions
