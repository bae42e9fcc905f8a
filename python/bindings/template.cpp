// Python bindings of the template engine: render_template(source, context)
// renders any template text with Python values. Python objects that are not
// plain data (enum members, engine-like objects, functions) reach templates
// through a proxy that implements the host object protocol, so a test can
// hand the very same objects to this engine and to the reference one.
#include <pybind11/stl.h>

#include <unordered_map>

#include "binding_registry.h"
#include "shared/pyrepr.h"
#include "template/template_compiled.h"
#include "template/errors.h"
#include "template/template.h"

namespace tarnwick::py_bindings {

namespace {

using shared::Value;

// Declared ahead because the inline methods of PyHostObject call both before their definitions.
// The default depth of 0 lives here, so a call without a depth starts a fresh count.
Value to_value(const py::handle &obj, int depth = 0);
py::object to_python(const Value &v, int depth = 0);

// Turns the C API's null result into the Python exception already pending. The reference is passed
// through untouched, so the caller still owns it and has to steal it.
PyObject *check(PyObject *result) {
  if (!result) throw py::error_already_set();
  return result;
}

// A Python object seen as a host object. One proxy per live Python object,
// so identity comparisons (enum members) hold across lookups.
class PyHostObject final : public shared::HostObject {
 public:
  // Calls str's own __str__ rather than the subclass's, which gives the underlying text. For a
  // member A = "a" of a (str, Enum) class, text_ is "a" even where str() of the member prints the
  // class and member name.
  explicit PyHostObject(py::object obj) : obj_(std::move(obj)) {
    // A str subclass (a string-valued enumeration member) is also its text.
    if (PyUnicode_Check(obj_.ptr())) text_ = py::cast<std::string>(py::str(py::handle(reinterpret_cast<PyObject *>(&PyUnicode_Type)).attr("__str__")(obj_)));
  }
  const std::string *string_value() const override { return text_ ? &*text_ : nullptr; }
  // The last reference may be dropped on a thread that does not hold the GIL. obj_ is cleared
  // inside the body because members are destroyed after it ends, when the GIL has already been
  // released again.
  ~PyHostObject() override {
    py::gil_scoped_acquire gil;
    obj_ = py::object();
  }
  std::string type_name() const override {
    py::gil_scoped_acquire gil;
    return py::cast<std::string>(py::type::of(obj_).attr("__name__"));
  }
  std::string str() const override {
    py::gil_scoped_acquire gil;
    // Not py::str(obj_): for a str subclass that skips the class's __str__.
    return py::cast<std::string>(py::reinterpret_steal<py::object>(check(PyObject_Str(obj_.ptr()))));
  }
  std::string repr() const override {
    py::gil_scoped_acquire gil;
    return py::cast<std::string>(py::reinterpret_steal<py::object>(check(PyObject_Repr(obj_.ptr()))));
  }
  // hasattr swallows whatever the lookup raises, so a property that raises reads as absent. The
  // name is copied into a string first because a string_view need not end in a null byte, which
  // the C string calls require.
  std::optional<Value> get_attr(std::string_view name) const override {
    py::gil_scoped_acquire gil;
    std::string key(name);
    if (!py::hasattr(obj_, key.c_str())) return std::nullopt;
    return to_value(obj_.attr(key.c_str()));
  }
  bool is_callable() const override {
    py::gil_scoped_acquire gil;
    return PyCallable_Check(obj_.ptr()) != 0;
  }
  // to_python unwraps proxies, so a Python callee receives the original objects and not wrappers.
  // An exception raised by the callee leaves as error_already_set.
  Value call(const shared::CallArgs &args) const override {
    py::gil_scoped_acquire gil;
    py::tuple positional(args.positional.size());
    for (size_t i = 0; i < args.positional.size(); ++i) positional[i] = to_python(args.positional[i]);
    py::dict keyword;
    for (const auto &[k, v] : args.keyword) keyword[py::str(k)] = to_python(v);
    return to_value(obj_(*positional, **keyword));
  }
  const py::object &object() const { return obj_; }

 private:
  // This strong reference keeps the object's address from being reused while the proxy lives,
  // which is what makes the raw pointer a valid key in proxies().
  py::object obj_;
  std::optional<std::string> text_;
};

// Guarded by the GIL.
std::unordered_map<PyObject *, std::weak_ptr<PyHostObject>> &proxies() {
  // Allocated once and not freed, so no static destructor runs on it at process exit.
  static auto *map = new std::unordered_map<PyObject *, std::weak_ptr<PyHostObject>>();
  return *map;
}

Value proxy_for(const py::handle &obj) {
  auto &map = proxies();
  auto it = map.find(obj.ptr());
  // An entry can outlive its proxy, and its address may by then belong to a different object.
  // lock() fails for such an entry, so a new proxy is made and replaces it below.
  if (it != map.end())
    if (auto p = it->second.lock()) return Value(p);
  auto p = std::make_shared<PyHostObject>(py::reinterpret_borrow<py::object>(obj));
  map[obj.ptr()] = p;
  // Expired entries stay until the map grows past 4096, then one pass drops them. Live ones are
  // kept, so with 4097 live proxies the map stays above the limit and the next new proxy sweeps
  // again.
  if (map.size() > 4096) {
    for (auto i = map.begin(); i != map.end();) i = i->second.expired() ? map.erase(i) : std::next(i);
  }
  return Value(p);
}

// The top value has depth 0, so depth 200 still converts and 201 raises ValueError. A list that
// contains itself ends there instead of exhausting the stack.
constexpr int kMaxDepth = 200;

// The exact type checks are deliberate in effect: a subclass of int, str, list or dict falls
// through to proxy_for and keeps its attributes and identity.
Value to_value(const py::handle &obj, int depth) {
  if (depth > kMaxDepth) throw py::value_error("value nested too deeply");
  PyObject *o = obj.ptr();
  if (o == Py_None) return Value();
  if (PyBool_Check(o)) return Value(o == Py_True);
  if (PyLong_CheckExact(o)) {
    // A value outside the 64-bit range sets overflow, and the number then travels as decimal text.
    // 9223372036854775807 stays an integer, while 9223372036854775808 becomes a BigInt.
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow) return Value(shared::BigInt{py::cast<std::string>(py::str(obj))});
    return Value(static_cast<int64_t>(v));
  }
  if (PyFloat_CheckExact(o)) return Value(PyFloat_AsDouble(o));
  if (PyUnicode_CheckExact(o)) return Value(py::cast<std::string>(obj));
  if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
    shared::ValueList items;
    for (auto item : obj) items.push_back(to_value(item, depth + 1));
    return Value(std::move(items));
  }
  if (PyDict_CheckExact(o)) {
    shared::ValueMap map;
    // Keys go through str(), so 1 and "1" both become the key "1", and True becomes "True".
    for (auto [k, v] : py::reinterpret_borrow<py::dict>(obj)) map.set(py::cast<std::string>(py::str(k)), to_value(v, depth + 1));
    return Value(std::move(map));
  }
  return proxy_for(obj);
}

// An engine object (macro, namespace, engine callable) handed to Python.
struct EngineObjectRef {
  std::shared_ptr<shared::HostObject> object;
};

py::object to_python(const Value &v, int depth) {
  if (depth > kMaxDepth) throw py::value_error("value nested too deeply");
  switch (v.kind()) {
    case Value::Kind::Null: return py::none();
    case Value::Kind::Bool: return py::bool_(v.as_bool());
    case Value::Kind::Int: return py::int_(v.as_int());
    case Value::Kind::Float: return py::float_(v.as_float());
    case Value::Kind::String: return py::str(v.as_string());
    // The number is rebuilt by Python's int from its decimal text, since it does not fit the
    // integer that py::int_ is given above.
    case Value::Kind::BigInt: return py::module_::import("builtins").attr("int")(v.get<shared::BigInt>().text);
    case Value::Kind::List: {
      py::list out;
      for (const auto &item : v.as_list()) out.append(to_python(item, depth + 1));
      return out;
    }
    case Value::Kind::Map: {
      py::dict out;
      for (const auto &[k, item] : v.as_map()) out[py::str(k)] = to_python(item, depth + 1);
      return out;
    }
    case Value::Kind::Object: {
      // Has to come before the wrapper: an object that came from Python goes back as itself, so
      // "is" comparisons hold after a round trip.
      if (auto p = v.object_as<PyHostObject>()) return p->object();
      return py::cast(EngineObjectRef{v.as_object()});
    }
    default: return py::str(shared::py_str(v));
  }
}

shared::ValueMap to_context(const py::dict &context) {
  shared::ValueMap out;
  // Top-level names are cast, not passed through str() as nested keys are, so an integer key fails
  // here.
  for (auto [k, v] : context) out.set(py::cast<std::string>(k), to_value(v));
  return out;
}

}  // namespace

TW_PY_BINDING(template, 20) {
  py::class_<EngineObjectRef>(m, "EngineObject")
      .def("__call__",
           [](const EngineObjectRef &self, py::args args, py::kwargs kwargs) {
             shared::CallArgs call;
             for (auto a : args) call.positional.push_back(to_value(a));
             for (auto [k, v] : kwargs) call.keyword.emplace_back(py::cast<std::string>(k), to_value(v));
             return to_python(self.object->call(call));
           })
      .def("__getattr__",
           [](const EngineObjectRef &self, const std::string &name) {
             // Python calls __getattr__ after normal lookup has failed, so names the class itself
             // defines do not reach the engine. A missing attribute has to become AttributeError
             // for hasattr and getattr defaults to work.
             auto v = self.object->get_attr(name);
             if (!v) throw py::attribute_error(name);
             return to_python(*v);
           })
      .def("__str__", [](const EngineObjectRef &self) { return self.object->str(); })
      .def("__repr__", [](const EngineObjectRef &self) { return self.object->repr(); });

  // Static because the translator below captures nothing and still needs these objects after this
  // function returns. Passing template_error as the base lets "except TemplateError" catch the
  // other three.
  static py::exception<tmpl::TemplateError> template_error(m, "TemplateError");
  static py::exception<tmpl::TemplateSyntaxError> syntax_error(m, "TemplateSyntaxError", template_error.ptr());
  static py::exception<tmpl::UndefinedError> undefined_error(m, "UndefinedError", template_error.ptr());
  static py::exception<tmpl::TemplateRuntimeError> runtime_error(m, "TemplateRuntimeError", template_error.ptr());
  // The first matching handler wins, so the base type is caught last; ahead of the others it would
  // hide their more specific Python classes. An exception of another type escapes the rethrow, and
  // pybind11 tries its next translator.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const tmpl::TemplateSyntaxError &e) {
      syntax_error(e.message().c_str());
    } catch (const tmpl::UndefinedError &e) {
      undefined_error(e.message().c_str());
    } catch (const tmpl::TemplateRuntimeError &e) {
      runtime_error(e.message().c_str());
    } catch (const tmpl::TemplateError &e) {
      template_error(e.message().c_str());
    }
  });

  m.def(
      "render_template",
      [](const std::string &source, py::dict context) {
        shared::TemplateCompiled compiled(source);
        return compiled.render(to_context(context));
      },
      py::arg("source"), py::arg("context") = py::dict(),
      "Renders template text with a dict of values, as the SQL writers do.");
}

}  // namespace tarnwick::py_bindings
