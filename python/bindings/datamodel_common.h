// Helpers shared by the data model's Python bindings: reading enumeration
// members and optional values from Python arguments.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

template <class E>
E enum_arg(const py::handle &obj, const char *what) {
  auto e = shared::enum_cast<E>(from_python(obj));
  if (!e) throw shared::ValueError(std::string(py::str(py::repr(obj))) + " is not a valid " + what);
  return *e;
}

template <class E>
std::optional<E> opt_enum_arg(const py::handle &obj, const char *what) {
  if (obj.is_none()) return std::nullopt;
  return enum_arg<E>(obj, what);
}

inline std::optional<int64_t> opt_int(const py::handle &obj) {
  if (obj.is_none()) return std::nullopt;
  return obj.cast<int64_t>();
}

inline std::optional<std::string> opt_str(const py::handle &obj) {
  if (obj.is_none()) return std::nullopt;
  return obj.cast<std::string>();
}

}  // namespace tarnwick::py_bindings
