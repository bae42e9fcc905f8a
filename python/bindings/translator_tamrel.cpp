// Python bindings of tarnwick._engine.components.translator.tamrel: function
// call extraction. Parser parameters are converted here rather than by the
// general converter, which would turn a tuple into a list: anything but
// None, a str or a list stays the Python object it is, so that the engine
// refuses it with the host's own printed forms. Padding of a call's
// argument list is written back to the caller's Python list.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/tamrel.h"
#include "datamodel/misc/models.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;
namespace tamrel = tarnwick::translator::tamrel;
using shared::Value;

namespace {

// A parameter of a kind the extraction refuses; printed as Python prints it
// and its class, with the module for classes outside the builtins.
class ForeignParam : public shared::HostObject {
 public:
  explicit ForeignParam(py::handle obj) : holder_(py::reinterpret_borrow<py::object>(obj)) {}
  std::string type_name() const override {
    py::gil_scoped_acquire gil;
    py::handle cls = py::type::handle_of(holder_.object());
    std::string module = cls.attr("__module__").cast<std::string>();
    std::string name = cls.attr("__qualname__").cast<std::string>();
    return module == "builtins" ? name : module + "." + name;
  }
  std::string str() const override { return holder_.str(); }
  std::string repr() const override { return holder_.repr(); }

 private:
  PyObjectHolder holder_;
};

// Parser parameters: None, str (subclasses included), lists of them (list
// subclasses included); the strings met are collected for the id lookup.
Value param_from_python(py::handle obj, std::vector<std::string> &strings, int depth) {
  if (obj.is_none()) return Value();
  if (py::isinstance<py::str>(obj)) {
    Value v = from_python(obj);  // enumeration members keep their kind
    if (const std::string *s = v.string_like()) strings.push_back(*s);
    return v;
  }
  if (py::isinstance<py::list>(obj)) {
    if (depth >= shared::kMaxValueDepth)
      throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP,
                                         "Value nesting exceeds " + std::to_string(shared::kMaxValueDepth) + " levels");
    shared::ValueList items;
    for (py::handle item : obj) items.push_back(param_from_python(item, strings, depth + 1));
    return Value(std::move(items));
  }
  return Value(std::make_shared<ForeignParam>(obj));
}

// The entries of `ids_to_exprs` (any mapping) under the strings the
// parameters hold: the lookup never converts the whole mapping.
tamrel::IdsToExprs ids_arg(const py::handle &ids_to_exprs, const std::vector<std::string> &strings) {
  tamrel::IdsToExprs out;
  for (const std::string &s : strings) {
    if (out.contains(s)) continue;
    py::str key(s);
    if (!ids_to_exprs.contains(key)) continue;
    py::object expr = ids_to_exprs[key];
    if (!py::isinstance<dm::Expr>(expr))
      throw shared::TypeError("ids_to_exprs must map parse ids to expressions, not " +
                              py::type::handle_of(expr).attr("__name__").cast<std::string>());
    out.set(s, expr.cast<dm::ExprPtr>());
  }
  return out;
}

struct Call {
  Value feature;                      // the parsed value, with "params" converted as parameters
  Value params;                       // the converted argument list (shared with `feature` when it came from it)
  py::object py_params;               // the caller's Python list
  std::vector<std::string> strings;  // every string among the parameters
};

// The parsed value; "params" converted as parser parameters.
Call call_arg(const py::handle &antlr_feature) {
  Call c;
  if (!py::isinstance<py::dict>(antlr_feature)) {
    c.feature = from_python(antlr_feature);
    return c;
  }
  shared::ValueMap m;
  for (auto [k, v] : antlr_feature.cast<py::dict>()) {
    std::string key = py::isinstance<py::str>(k) ? k.cast<std::string>() : py::str(k).cast<std::string>();
    if (key == "params") {
      c.py_params = py::reinterpret_borrow<py::object>(v);
      c.params = param_from_python(v, c.strings, 0);
      m.set(key, c.params);
    } else {
      m.set(key, from_python(v));
    }
  }
  c.feature = Value(std::move(m));
  return c;
}

// Appends to the caller's Python list the nulls the engine padded its copy with.
void write_back_padding(const Value &params, const py::object &py_params) {
  if (!params.is_list() || !py_params || !py::isinstance<py::list>(py_params)) return;
  py::list target = py_params.cast<py::list>();
  for (size_t n = py::len(target); n < params.as_list().size(); ++n) target.append(py::none());
}

template <class F>
auto padding_kept(const Value &params, const py::object &py_params, F &&fn) {
  try {
    auto out = fn();
    write_back_padding(params, py_params);
    return out;
  } catch (...) {
    write_back_padding(params, py_params);
    throw;
  }
}

py::object call_dict_to_python(const tamrel::FunctionCallDict &d) { return to_python(d.to_value()); }

}  // namespace

TW_PY_BINDING(translator_tamrel, 80) {
  py::module_ mod = submodule(m, "components.translator.tamrel");
  // The names the module works with, as its own attributes.
  const std::pair<const char *, const char *> bound[] = {
      {"components.registry.functions", "get_function_positions"},
      {"datamodel.expr_and_features.classes", "ArrayExpr"},
      {"datamodel.expr_and_features.classes", "Expr"},
      {"datamodel.expr_and_features.classes", "Expression"},
      {"datamodel.functions.registry", "get_function_registry"},
      {"datamodel.misc.models", "Location"},
      {"shared.exceptions", "invalid_argument_count"},
  };
  for (const auto &[module, name] : bound) mod.attr(name) = submodule(m, module).attr(name);

  mod.def(
      "extract_function_call",
      [](py::object antlr_feature, py::object ids_to_exprs, const std::string &feature_name) {
        Call c = call_arg(antlr_feature);
        tamrel::IdsToExprs ids = ids_arg(ids_to_exprs, c.strings);
        return padding_kept(c.params, c.py_params, [&] {
          return call_dict_to_python(tamrel::extract_function_call(c.feature, ids, feature_name));
        });
      },
      py::arg("antlr_feature"), py::arg("ids_to_exprs"), py::arg("feature_name"));
  mod.def(
      "_extract_function",
      [](py::object antlr_feature, py::object params, py::object ids_to_exprs, const std::string &feature_name) {
        Call c = call_arg(antlr_feature);
        std::vector<std::string> strings;
        Value own = param_from_python(params, strings, 0);
        tamrel::IdsToExprs ids = ids_arg(ids_to_exprs, strings);
        return padding_kept(own, params, [&] {
          return call_dict_to_python(tamrel::_extract_function(c.feature, own, ids, feature_name));
        });
      },
      py::arg("antlr_feature"), py::arg("params"), py::arg("ids_to_exprs"), py::arg("feature_name"));
  mod.def(
      "_extract_udf",
      [](py::object antlr_feature, py::object params, py::object ids_to_exprs) {
        Call c = call_arg(antlr_feature);
        std::vector<std::string> strings;
        Value own = param_from_python(params, strings, 0);
        return call_dict_to_python(tamrel::_extract_udf(c.feature, own, ids_arg(ids_to_exprs, strings)));
      },
      py::arg("antlr_feature"), py::arg("params"), py::arg("ids_to_exprs"));
  mod.def(
      "_param_to_expr",
      [](py::object param, py::object ids_to_exprs) {
        std::vector<std::string> strings;
        Value own = param_from_python(param, strings, 0);
        return tamrel::_param_to_expr(own, ids_arg(ids_to_exprs, strings));
      },
      py::arg("param"), py::arg("ids_to_exprs"));
  mod.def(
      "_get_canonical_function_name",
      [](const std::string &function_name) { return tamrel::_get_canonical_function_name(function_name); },
      py::arg("function_name"));
  mod.def(
      "_is_function_registered_or_alias",
      [](const std::string &function_name) { return tamrel::_is_function_registered_or_alias(function_name); },
      py::arg("function_name"));
  mod.def(
      "_extract_location",
      [](py::object antlr_feature) { return to_python(dm::locations_value(tamrel::_extract_location(from_python(antlr_feature)))); },
      py::arg("antlr_feature"));
}

}  // namespace tarnwick::py_bindings
