// Plain maps of the native parser's error, warning and hidden-token records
// (debug and error output of a parse), and the location of an error.
#pragma once

#include "native/ast/records.h"
#include "shared/value.h"

namespace tarnwick::parser::selvane {

// {"code", "message", "line", "column", "start_index", "stop_index",
//  "offending_symbol", "expected_tokens", "rule_stack"}, in this order.
shared::Value parse_error_to_dict(const native::ParseError &error);

// {"type", "text", "line", "column", "start_index", "stop_index", "channel"}.
shared::Value hidden_token_to_dict(const native::HiddenToken &token);

// A one-element list of Location records when the error has a line (> 0),
// else an empty list.
shared::Value parse_error_to_location(const native::ParseError &error);

}  // namespace tarnwick::parser::selvane
