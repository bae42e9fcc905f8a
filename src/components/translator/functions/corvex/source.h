// The template builder of the source constructs that are written as a JSON
// object of their settings (corvex/source.cpp).
#pragma once

#include <string>
#include <vector>

namespace tarnwick::translator::functions {

// The template of a construct written as
//   json_object('function', '<function>', '<param>', <SQL>, ...)
// with one pair per given argument among `params`, in the list's order.
// `function` is a registry name and `params` position names: both are the
// library's own texts, never the user's.
std::string display_source_sql(const std::string &function, const std::vector<std::string> &params);

}  // namespace tarnwick::translator::functions
