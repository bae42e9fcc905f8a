// Railroad-diagram sources of the operator records' documentation.
#pragma once

#include <string>

namespace tarnwick::translator::functions {

// The diagram of a variadic call NAME(PARAM, PARAM, ...): the keyword, an
// opening parenthesis, one PARAM and a comma, then one or more PARAM
// separated by commas, and the closing parenthesis. Begins with a line
// break and has none at the end.
std::string unbounded_railroad(const std::string &name, const std::string &param);

}  // namespace tarnwick::translator::functions
