// The railroad-diagram generator of the variadic keyword forms, for Python
// hosts that document their own functions the way the library does.
#include "binding_registry.h"
#include "components/translator/functions/shared/railroad.h"

namespace tarnwick::py_bindings {

TW_PY_BINDING(translator_functions_railroad, 82) {
  py::module_ shared = submodule(m, "components.translator.functions.shared");
  shared.def("generate_unbounded_railroad", &translator::functions::generate_unbounded_railroad,
             py::arg("function_name"), py::arg("value_name"));
}

}  // namespace tarnwick::py_bindings
