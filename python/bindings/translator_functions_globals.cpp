// The function library's own template globals, for Python hosts and the
// Jinja2 twin of the render fixture.
#include "binding_registry.h"
#include "components/translator/functions/shared/date_unit_global.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

TW_PY_BINDING(translator_functions_globals, 82) {
  py::module_ shared = submodule(m, "components.translator.functions.shared");
  // date_unit(node): the canonical unit a literal argument names; raises the
  // engine's UserException "DATE-UNIT-NOT-RECOGNIZED" otherwise.
  shared.def(
      "date_unit",
      [](py::handle node) { return translator::functions::date_unit_of(from_python(node)); },
      py::arg("node"));
}

}  // namespace tarnwick::py_bindings
