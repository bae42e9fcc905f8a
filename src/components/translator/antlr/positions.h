// Where a parsed value stands in the query text and how it was written:
// the "meta" position record and the formatting keys that travel with the
// feature built from the value. A position is held as a four-item list
// (start line, start column, stop line, stop column), nulls for the places
// the value lacks.
#pragma once

#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::Value;
using shared::ValueMap;

// {} when the value has no start line; else {"meta": {"position_info": [..4],
// "param_positions": [[..4] or null, ...] when it has parameter spans}}.
ValueMap get_position_info_for_feature(const Value &antlr_feature);
// The same record's "meta" entry set on `record` (nothing when there is none).
void add_position_info(ValueMap &record, const Value &antlr_feature);

// The same from the value's "start_line", "start_column", "stop_line",
// "stop_column" and "param_positions" (null pointers: absent), read already.
void add_position_info(ValueMap &record, const Value *const (&span)[5]);

// "stylistic_form", "chaining_operator", "declaration_order",
// "query_clause", "stylistic_details", each when present and not null.
ValueMap get_formatting_info_for_feature(const Value &antlr_feature);

}  // namespace tarnwick::translator::antlr
