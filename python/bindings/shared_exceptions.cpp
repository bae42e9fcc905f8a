// tarnwick._engine.shared.exceptions: the engine's error types as Python
// exception classes, the translation of C++ errors into them, and the
// reflection class through which Python sees engine objects.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "binding_registry.h"
#include "shared/exceptions.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

// The classes are written in Python so that they behave exactly as Python
// exceptions do: BaseException keeps the leading unnamed arguments as args,
// which makes str() of an error "('CODE', 'message')", and empty when every
// argument was named.
constexpr const char *kExceptionsSource = R"PY(
import enum as _enum
import logging as _logging

logger = _logging.getLogger("tarnwick._engine.shared.exceptions")


class ErrorCode(str, _enum.Enum):
    INVALID_ARGUMENT_COUNT = "INVALID-ARGUMENT-COUNT"


def _check_fields(code_ok, code, message, location, extensions):
    if not code_ok:
        raise TypeError(f"code must be str, not {type(code).__name__}")
    if not isinstance(message, str):
        raise TypeError(f"message must be str, not {type(message).__name__}")
    if location is not None and not isinstance(location, list):
        raise TypeError(f"location must be list or None, not {type(location).__name__}")
    if extensions is not None and not isinstance(extensions, dict):
        raise TypeError(f"extensions must be dict or None, not {type(extensions).__name__}")


class ApplicationException(Exception):
    """An internal inconsistency or missing request context."""

    def __init__(self, code, message, location=None, extensions=None):
        _check_fields(isinstance(code, str), code, message, location, extensions)
        self.code = code
        self.message = message
        self.location = location
        self.extensions = extensions


class UserException(Exception):
    """A fault in the user's query."""

    def __init__(self, code, message, location=None, extensions=None):
        _check_fields(isinstance(code, (str, ErrorCode)), code, message, location, extensions)
        if isinstance(code, ErrorCode):
            code = code.value
        if extensions is not None and "feature_name" in extensions:
            extensions["context"] = (
                f"This error occurred while defining feature '{extensions['feature_name']}'")
        self.code = code
        self.message = message
        self.location = location
        self.extensions = extensions


class UnauthorizedError(Exception):
    """Offered to the host; the engine never raises it."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message
)PY";

}  // namespace

// The order of steps matters: the Python source runs first and its classes are then stored in
// python_classes(). python_exception and raise_as_engine_error read that table in both directions
// of error conversion, so no coded error can be turned into its Python class before this has run.
TW_PY_BINDING(shared_exceptions, 10) {
  py::module_ mod = submodule(m, "shared.exceptions");
  // Running the source with the module's own dictionary as globals makes each class a module
  // attribute, which the lookups below depend on.
  py::exec(kExceptionsSource, mod.attr("__dict__"));

  PythonClasses &classes = python_classes();
  // release() hands over the reference without dropping it, so the stored handles keep the classes
  // alive for the life of the process and nothing is released after the interpreter has ended.
  classes.application_exception = py::object(mod.attr("ApplicationException")).release();
  classes.user_exception = py::object(mod.attr("UserException")).release();
  classes.unauthorized_error = py::object(mod.attr("UnauthorizedError")).release();

  // Engine objects reach Python as (subclasses of) this reflection class.
  py::class_<shared::HostObject, std::shared_ptr<shared::HostObject>>(submodule(m, "shared"), "HostObject")
      .def("__str__", &shared::HostObject::str)
      .def("__repr__", &shared::HostObject::repr)
      .def("__getattr__",
           [](const shared::HostObject &self, const std::string &name) {
             // Python calls __getattr__ only after the normal lookup has failed. An empty optional
             // becomes AttributeError, which hasattr() and getattr() with a default rely on, while
             // an attribute that is present but null reads as None.
             std::optional<shared::Value> v = self.get_attr(name);
             if (!v) throw py::attribute_error("'" + self.type_name() + "' object has no attribute '" + name + "'");
             return to_python(*v);
           })
      .def("__call__", [](const shared::HostObject &self, py::args args, py::kwargs kwargs) {
        // Arguments are converted to engine values before the call, so a list or dict arrives as a
        // copy and changes made to it by the callee don't reach the caller.
        shared::CallArgs call;
        for (py::handle a : args) call.positional.push_back(from_python(a));
        for (auto [k, v] : kwargs) call.keyword.emplace_back(k.cast<std::string>(), from_python(v));
        return to_python(self.call(call));
      });

  mod.def(
      "invalid_argument_count",
      [](const std::string &function_name, int64_t expected, int64_t actual, py::object location,
         py::object feature_name) {
        std::string name = feature_name.is_none() ? "" : feature_name.cast<std::string>();
        // The location is passed as null here because a trip through from_python and to_python
        // would return a new list; the caller's own object is attached afterwards.
        shared::UserException e = shared::invalid_argument_count(function_name, expected, actual, shared::Value(), name);
        // python_exception builds the instance through __new__, so __init__ and its field checks
        // don't run, and a location of any type is accepted below.
        py::object out = python_exception(e);
        out.attr("location") = location;  // the caller's list itself
        return out;
      },
      py::arg("function_name"), py::arg("expected"), py::arg("actual"), py::arg("location") = py::none(),
      py::arg("feature_name") = py::none(),
      "The shared wrong-number-of-arguments error (returned, not raised).");

  // pybind11 tries the translators registered last first. An exception that matches none of the
  // handlers leaves this function again and is offered to the next translator.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const shared::CodedException &e) {
      // One handler serves both coded classes: python_exception picks the user or the application
      // class by the dynamic type of e, and the type is then read back from the instance.
      py::object inst = python_exception(e);
      PyErr_SetObject(py::type::handle_of(inst).ptr(), inst.ptr());
    } catch (const shared::UnauthorizedError &e) {
      // Unlike the coded errors, this one is made by calling the class, so its __init__ runs and
      // sets both args and message.
      py::object inst = py::reinterpret_borrow<py::object>(python_classes().unauthorized_error)(e.message());
      PyErr_SetObject(python_classes().unauthorized_error.ptr(), inst.ptr());
    } catch (const shared::KeyError &e) {
      // The bare key is the exception's argument, as with a failed dict lookup, so args[0] is the
      // key and str() shows it in quotes.
      PyErr_SetObject(PyExc_KeyError, py::str(e.key()).ptr());
    } catch (const shared::TypeError &e) {
      PyErr_SetString(PyExc_TypeError, e.what());
    } catch (const shared::ValueError &e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const shared::NotImplementedError &e) {
      PyErr_SetString(PyExc_NotImplementedError, e.what());
    }
  });
}

}  // namespace tarnwick::py_bindings
