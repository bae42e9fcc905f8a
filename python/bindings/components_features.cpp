// Python bindings of feature and function lookup:
// tarnwick._engine.components.registry.features. Parameter names and
// defaults are interface: callers pass arguments by keyword.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/registry/features.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace reg = tarnwick::registry;
namespace dm = tarnwick::datamodel;

namespace {

// The const reference means that the lookups bound below read the caller's set in place, without
// copying it and without a way to change it through this reference. It stays valid as long as the
// Python object does, which pybind11 holds for the length of the call.
const dm::LocalFeatures &lf_ref(const py::handle &obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " +
                            std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
  return *obj.cast<dm::LocalFeatures *>();
}

// An expression argument: None stays null (refused by the operation), any
// other non-expression is the host's type error.
dm::ExprPtr expr_arg(const py::object &obj) {
  if (obj.is_none()) return nullptr;
  if (!py::isinstance<dm::Expr>(obj))
    throw shared::TypeError("expr must be an Expr, not " + std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
  return obj.cast<dm::ExprPtr>();
}

// A missing type reaches Python as None, so the caller can test for it instead of catching an
// error.
py::object type_or_none(const dm::TypePtr &t) { return t ? py::cast(t) : py::none(); }

}  // namespace

TW_PY_BINDING(components_features, 64) {
  py::module_ mod = submodule(m, "components.registry.features");
  // ParamName is the builtin str itself and not a subclass, so annotations and isinstance checks
  // that use it accept any ordinary string.
  mod.attr("ParamName") = py::module_::import("builtins").attr("str");

  // The name is declared as std::string, so pybind11 refuses a number or None with its own
  // TypeError before the body runs. The bindings that declare it as py::object decide for
  // themselves what to do with other values.
  mod.def("get_feature_from_local_features",
          [](const std::string &feature_name, py::object local_features) {
            return reg::get_feature_from_local_features(feature_name, lf_ref(local_features));
          },
          py::arg("feature_name"), py::arg("local_features"));
  // Takes no feature set, so a feature that exists only in some LocalFeatures has to be looked up
  // through the neighbouring functions.
  mod.def("get_feature_from_registry", [](const std::string &feature_name) { return reg::get_feature_from_registry(feature_name); },
          py::arg("feature_name"));
  mod.def("get_feature_or_none",
          [](py::object feature_name, py::object local_features) {
            // The name passes through from_python as a general value, so one that is not a string
            // still gets to the lookup instead of being stopped at the binding.
            return reg::get_feature_or_none(from_python(feature_name), lf_ref(local_features));
          },
          py::arg("feature_name"), py::arg("local_features"));
  mod.def("get_feature",
          [](py::object feature_name, py::object local_features) {
            return reg::get_feature(from_python(feature_name), lf_ref(local_features));
          },
          py::arg("feature_name"), py::arg("local_features"));
  // A name that is not text is simply absent.
  mod.def("is_feature",
          [](py::object feature_name, py::object local_features) {
            // Returns before local_features is looked at. is_feature(3, None) is therefore False,
            // while is_feature("a", None) raises the TypeError of lf_ref.
            if (!py::isinstance<py::str>(feature_name)) return false;
            return reg::is_feature(feature_name.cast<std::string>(), lf_ref(local_features));
          },
          py::arg("feature_name"), py::arg("local_features"));

  mod.def("get_feature_function",
          [](const std::string &feature_name, py::object local_features) {
            return reg::get_feature_function(feature_name, lf_ref(local_features));
          },
          py::arg("feature_name"), py::arg("local_features"));
  mod.def("get_feature_param",
          [](const std::string &feature_name, const std::string &param_name, py::object local_features) {
            return reg::get_feature_param(feature_name, param_name, lf_ref(local_features));
          },
          py::arg("feature_name"), py::arg("param_name"), py::arg("local_features"));
  mod.def("get_feature_param_type",
          [](const std::string &feature_name, const std::string &param_name, py::object local_features) {
            return reg::get_feature_param_type(feature_name, param_name, lf_ref(local_features));
          },
          py::arg("feature_name"), py::arg("param_name"), py::arg("local_features"));
  mod.def("get_feature_type",
          [](const std::string &feature_name, py::object local_features) {
            // The host may change what it gets: it gets its own copy.
            dm::TypePtr t = reg::get_feature_type(feature_name, lf_ref(local_features));
            // The null test has to come before clone, which is called on the type itself. Without
            // a type, nullptr goes on to type_or_none and the host gets None.
            return type_or_none(t ? t->clone() : nullptr);
          },
          py::arg("feature_name"), py::arg("local_features"));

  // The argument must be an Expr or None, because expr_arg refuses anything else. The two
  // functions below that use from_python also take other values, such as a Python list.
  mod.def("get_expr_type",
          [](py::object expr, py::object local_features) {
            return reg::get_expr_type(expr_arg(expr), lf_ref(local_features));
          },
          py::arg("expr"), py::arg("local_features"));
  mod.def("get_inner_exprs_universal",
          [](py::object expr, py::object local_features) {
            // Here the feature set may be None, which becomes a null pointer; any other object
            // must still be a LocalFeatures. The pointer is borrowed from the Python argument and
            // must not be kept after the call.
            const dm::LocalFeatures *lf = local_features.is_none() ? nullptr : &lf_ref(local_features);
            return reg::get_inner_exprs_universal(from_python(expr), lf);
          },
          py::arg("expr"), py::arg("local_features"));
  mod.def("is_empty_expr_universal",
          [](py::object expr, py::object local_features) {
            // Unlike get_inner_exprs_universal, this needs a real feature set: None for
            // local_features ends in the TypeError of lf_ref.
            return reg::is_empty_expr_universal(expr_arg(expr), lf_ref(local_features));
          },
          py::arg("expr"), py::arg("local_features"));
  mod.def("expr_has_array_shape_or_empty",
          [](py::object expr, py::object local_features) {
            return reg::expr_has_array_shape_or_empty(from_python(expr), lf_ref(local_features));
          },
          py::arg("expr"), py::arg("local_features"));
  // Bound to a reference, so None cannot be passed: pybind11 reports it as a TypeError. Only the
  // Python name has the leading underscore.
  mod.def("_shallow_normalize", [](const dm::Type &t) { return reg::shallow_normalize(t); }, py::arg("t"));

  mod.def("get_all_available_function_names",
          [](py::object local_features) { return reg::get_all_available_function_names(lf_ref(local_features)); },
          py::arg("local_features"));
  // Compares two plain strings without a feature set. The parameters are told apart by name,
  // attempted first and candidate second, so keep that order when passing them on.
  mod.def("calculate_function_similarity_score",
          [](const std::string &attempted_name, const std::string &candidate_name) {
            return reg::calculate_function_similarity_score(attempted_name, candidate_name);
          },
          py::arg("attempted_name"), py::arg("candidate_name"));
  mod.def("suggest_similar_function_names",
          [](const std::string &attempted_name, py::object local_features, int64_t max_suggestions) {
            // The binding puts no bound of its own on max_suggestions: zero or a negative number
            // reaches the engine as given. An integer that does not fit 64 bits is refused by
            // pybind11 before the body runs.
            return reg::suggest_similar_function_names(attempted_name, lf_ref(local_features), max_suggestions);
          },
          py::arg("attempted_name"), py::arg("local_features"), py::arg("max_suggestions") = 5);
  mod.def("is_potential_function_call_error",
          [](const std::string &feature_name, py::object local_features) {
            auto [is_call, name] = reg::is_potential_function_call_error(feature_name, lf_ref(local_features));
            // The optional name becomes a str or None in second place, so the tuple has two
            // members in either case. Both branches are wrapped in py::object because py::str and
            // py::none give the conditional no common type.
            return py::make_tuple(is_call, name ? py::object(py::str(*name)) : py::object(py::none()));
          },
          py::arg("feature_name"), py::arg("local_features"));
  // The answer does not depend on the argument, which is not passed on. The parameter has to stay,
  // since callers may give invalid_type by keyword.
  mod.def("suggest_similar_types", [](py::object) { return reg::suggest_similar_types(); }, py::arg("invalid_type"));
}

}  // namespace tarnwick::py_bindings
