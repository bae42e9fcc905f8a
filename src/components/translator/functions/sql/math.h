// The math declaration module: arithmetic operators and mathematical
// functions.
#pragma once

namespace tarnwick::translator::functions::sql {

void register_math_functions();

}  // namespace tarnwick::translator::functions::sql
