// Fixed name tables of the language that the handlers consult: canonical
// scalar type names, the names written like a call that have a syntax of
// their own, the bind constructs, and two small helpers of the module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::parser {

// The canonical name of a scalar type name (INT64 -> BIGINT), or the name
// itself; exact, case-sensitive lookup.
std::string get_canonical_type(std::string_view type_str);
std::vector<std::string> get_operators_that_look_like_functions();
std::vector<std::string> get_bind_functions();
// Removes and returns the last element; null for an empty list.
shared::Value safe_pop(shared::ValueList &stack);
bool is_terminal_node(const shared::Value &node);

}  // namespace tarnwick::parser
