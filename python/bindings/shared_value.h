// Conversion between host Values and Python objects at the binding boundary,
// and between the engine's errors and Python exceptions. Every binding file
// converts through these functions.
//
//   to_python(value)    None/bool/int/float/str/list/dict; UUID -> uuid.UUID,
//                       dates -> datetime objects, Decimal -> decimal.Decimal,
//                       enum members -> the Python enum members of
//                       tarnwick._engine.shared.enums, engine objects -> their
//                       bound class, wrapped Python objects -> themselves.
//   from_python(obj)    the reverse; tuples and sets become lists, dict keys
//                       become text (numbers, booleans and None as their JSON
//                       form), any other Python object is wrapped so that the
//                       engine can read its attributes and call it.
//
// Engine objects: a C++ class bound with pybind11 as a subclass of
// shared::HostObject (py::class_<T, shared::HostObject, std::shared_ptr<T>>)
// comes back as that class; unbound ones as tarnwick._engine.shared.HostObject
// (attributes and calls through the reflection protocol). The shared
// bindings register with orders 10 (exceptions, HostObject), 11 (enums),
// 12 (context, identity) and 13 (utils, cache): use a higher order to rely
// on them.
//
// raise_as_engine_error() turns the Python error being handled into the
// matching C++ exception (the engine's error types, TypeError, KeyError,
// ValueError) or rethrows it unchanged.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "shared/exceptions.h"
#include "shared/value.h"

namespace tarnwick::py_bindings {

namespace py = pybind11;

py::object to_python(const shared::Value &value);
// A request's response for the host, made as it is read: the top map is a
// dict, the maps below it are ResponseDicts (dict subclasses of
// components.orchestrator.orchestrator) whose values are made from the record
// when first read, lists are made whole with their maps made so. Equal to
// to_python(value) in keys, values, order and the types of values read;
// containers the record shares among the values of one map come back as one
// object. The value is not copied: it must not change once handed over.
py::object to_python_on_demand(const shared::Value &value);
// Binds the types of to_python_on_demand into `mod` (once).
void bind_on_demand_values(py::module_ &mod);
shared::Value from_python(py::handle obj);
// As from_python, but a container that contains itself is cut where it
// recurs, with the text "<circular_ref>" (for the debug dump); from_python
// refuses such a value with ValueError.
shared::Value from_python_marking_cycles(py::handle obj);

// A Python object held by the engine (identity objects, registry stores,
// anything the host hands in). Holds a strong reference; released under the
// GIL, and leaked instead when the interpreter is already gone.
class PyObjectHolder : public shared::HostObject {
 public:
  explicit PyObjectHolder(py::object obj) : obj_(std::move(obj)) {}
  ~PyObjectHolder() override;
  std::string type_name() const override;
  std::string str() const override;
  std::string repr() const override;
  std::optional<shared::Value> get_attr(std::string_view name) const override;
  bool is_callable() const override;
  shared::Value call(const shared::CallArgs &args) const override;
  std::vector<std::string> attribute_names() const override;
  const py::object &object() const { return obj_; }

 private:
  py::object obj_;
};

// The Python exception object for an engine error (an instance of the
// classes of tarnwick._engine.shared.exceptions).
py::object python_exception(const shared::CodedException &e);

// Rethrows the Python error in `e` as the engine's own error when it is one.
[[noreturn]] void raise_as_engine_error(py::error_already_set &e);

// Registered by the exceptions binding: the Python classes the converters use.
struct PythonClasses {
  py::handle application_exception, user_exception, unauthorized_error;
  py::handle better_enum;
};
PythonClasses &python_classes();
// The Python enum class of an engine enumeration, by its name.
py::handle python_enum_class(std::string_view name);
void register_python_enum_class(std::string name, py::handle cls);

}  // namespace tarnwick::py_bindings
