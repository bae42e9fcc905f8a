// The text of the binding functions that the expression writer reads too.
#pragma once

namespace tarnwick::translator::functions {

// BIND_COLUMNS's text: the bound columns named as their features, from the
// source table or query.
const char *bind_columns_template_text();

}  // namespace tarnwick::translator::functions
