// What the printer's binding files share: the Python face of a document
// (the shared constants keep their identity) and the argument converters.
#pragma once

#include <pybind11/pybind11.h>

#include "components/translator/format/doc.h"
#include "components/translator/format/formatter.h"

namespace tarnwick::py_bindings {

namespace py = pybind11;

struct PyDoc {
  format::Doc doc;
};

py::object wrap_doc(const format::Doc &d);
format::ExprContext ctx_arg(const py::handle &obj);
format::Recurse recurse_from_python(py::object fn);

}  // namespace tarnwick::py_bindings
