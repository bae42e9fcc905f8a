// Conversions of example lists shared by the documentation and declaration bindings.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "datamodel/functions/example.h"

namespace tarnwick::py_bindings {

namespace py = pybind11;

std::vector<datamodel::ExampleItem> example_items_from_python(py::handle obj);
py::list example_items_to_python(const std::vector<datamodel::ExampleItem> &items);

}  // namespace tarnwick::py_bindings
