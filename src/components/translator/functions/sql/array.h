// The array declaration module: set operations, reordering, slicing,
// element access, search, construction, vector arithmetic, reductions,
// boolean quantifiers and flattening.
#pragma once

namespace tarnwick::translator::functions::sql {

void register_array_functions();

}  // namespace tarnwick::translator::functions::sql
