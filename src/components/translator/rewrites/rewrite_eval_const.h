// Constants worked out while the query is translated (EVAL_CONST). This
// module holds the Corvex literal text of a constant's value, with which
// the constants are written into the nested request that evaluates them.
#pragma once

#include <string>

#include "shared/value.h"

namespace tarnwick::translator::rewrites {

// A constant's value as Corvex literal text: NULL, TRUE/FALSE, integers,
// decimals with their scale, doubles in shortest round-trip form, quoted
// texts ('' for '), TIMESTAMP '...', DATE '...', INTERVAL '<seconds>' SECOND
// (months counted as 30 days, seconds truncated toward zero) and
// ARRAY[...] of these; anything else in its plain text form.
std::string format_const_value_for_corvex(const shared::Value &value);

}  // namespace tarnwick::translator::rewrites
