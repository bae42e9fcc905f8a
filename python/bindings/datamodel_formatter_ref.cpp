// Python bindings of formatter references:
// tarnwick._engine.datamodel.functions.formatter_ref.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "datamodel/functions/formatter_ref.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;

// Builds FormatterRef objects, each a name plus a list of argument values, and publishes them to
// Python as a class and as a formatter_ref() helper. Both ways in run the same steps: each item of
// the iterable goes through from_python into a ValueList, which is then moved into a shared
// FormatterRef. Reading args converts that list back with to_python.
TW_PY_BINDING(datamodel_formatter_ref, 34) {
  py::module_ mod = submodule(m, "datamodel.functions.formatter_ref");
  py::class_<dm::FormatterRef, shared::HostObject, std::shared_ptr<dm::FormatterRef>>(mod, "FormatterRef")
      .def(py::init([](const std::string &name, py::iterable args) {
             shared::ValueList values;
             for (py::handle a : args) values.push_back(from_python(a));
             return std::make_shared<dm::FormatterRef>(name, std::move(values));
           }),
           py::arg("name"), py::arg("args") = py::tuple())
      .def_property_readonly("name", &dm::FormatterRef::name)
      .def_property_readonly("args", [](const dm::FormatterRef &r) { return to_python(shared::Value(r.args())); })
      .def("__eq__", [](const dm::FormatterRef &a, py::object b) {
        // The type test runs first, so comparing with None or a string gives False instead of a
        // failed cast. The hash uses the name alone, so references that differ only in their
        // arguments share a hash and are told apart here.
        return py::isinstance<dm::FormatterRef>(b) && a == *b.cast<std::shared_ptr<dm::FormatterRef>>();
      })
      .def("__hash__", [](const dm::FormatterRef &r) { return py::hash(py::str(r.name())); });
  mod.def("formatter_ref", [](const std::string &name, py::iterable args) {
    shared::ValueList values;
    for (py::handle a : args) values.push_back(from_python(a));
    return std::make_shared<dm::FormatterRef>(name, std::move(values));
  }, py::arg("name"), py::arg("args") = py::tuple());
}

}  // namespace tarnwick::py_bindings
