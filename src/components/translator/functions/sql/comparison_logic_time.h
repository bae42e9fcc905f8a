// Registration functions of the comparison, conditional, bitwise, logical,
// JSON and date and time modules under sql/.
#pragma once

#include <vector>

#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions::sql {

void register_bitwise_functions();
void register_comparison_functions();
void register_conditional_functions();
void register_dateandtime_functions();
void register_json_functions();
void register_logical_functions();

// The comparison module's signature tables over the comparable types:
// 1 is (T) -> BOOLEAN, 2 is (T, T, BIGINT or EMPTY) -> BOOLEAN, 3 is
// (T, T, T) -> BOOLEAN. GREATER_THAN_OR_EQUALS declares table 2.
std::vector<datamodel::Signature> comparison_signatures(int table);

}  // namespace tarnwick::translator::functions::sql
