// Texts of the array functions that the expression writer reads too.
#pragma once

namespace tarnwick::translator::functions {

// The array literal's text: DataFusion's make_array, or the text of every
// other dialect (elements cast where the element type asks for it).
const char *array_constructor_template_text(bool datafusion);

}  // namespace tarnwick::translator::functions
