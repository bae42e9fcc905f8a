// Python bindings of the SQL writer's query module:
// tarnwick._engine.components.translator.query. Parameter names and
// defaults are interface: callers pass arguments by keyword.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query/formula.h"
#include "components/translator/query/literal_display.h"
#include "components/translator/query/plan_stage.h"
#include "components/translator/query/renderer.h"
#include "datamodel_common.h"
#include "shared/enum_base.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace q = tarnwick::translator::query;
namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

namespace {

// Returns the pointer type that the renderer settings store, where the renderer may need the
// features after this call. The type test refuses None as well, so a null pointer cannot slip in
// as a missing feature set.
dm::LocalFeaturesPtr lf_ptr(const py::handle &obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " +
                            std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
  return obj.cast<dm::LocalFeaturesPtr>();
}

// Only the container is tested by hand, since pybind11's vector conversion would accept a tuple
// too. The items are left to the cast: ["a", 1] passes the list test and then fails with
// pybind11's cast error, not with the TypeError raised here.
std::vector<std::string> str_list(const py::handle &obj, const char *what) {
  if (!py::isinstance<py::list>(obj)) throw shared::TypeError(std::string(what) + " must be a list");
  return obj.cast<std::vector<std::string>>();
}

// Refuses None like any other value that is not a dict, so callers with an optional layer map must
// test for None first, as jexpr_factory does.
shared::ValueMap layer_map(const py::handle &obj) {
  shared::Value v = from_python(obj);
  if (!v.is_map()) throw shared::TypeError("layer_for_feature_min must be a dict");
  return v.as_map();
}

// A getter written in Python: None, a template text, or anything else
// (refused by the renderer when it is used).
q::TemplateGetter python_getter(py::object fn) {
  // The callable sits in a shared holder so that copying the returned getter copies only the C++
  // pointer. Capturing the py::object directly would change a Python reference count on each copy,
  // which is allowed only under the interpreter lock.
  auto held = std::make_shared<PyObjectHolder>(std::move(fn));
  return [held](const std::string &name) {
    // The getter may run long after the binding has returned, so it takes the lock itself. The
    // guard comes before the result object, which is therefore released while the lock is still
    // held.
    py::gil_scoped_acquire gil;
    py::object r = held->object()(name);
    if (r.is_none()) return q::FunctionTemplate::none();
    if (py::isinstance<py::str>(r)) return q::FunctionTemplate::from_text(r.cast<std::string>());
    // Records only the kind of the refused value. A getter that returns 5 yields "<class 'int'>";
    // the class name is used without its module.
    return q::FunctionTemplate::from_other("<class '" + std::string(py::str(py::type::handle_of(r).attr("__name__"))) + "'>");
  };
}

}  // namespace

TW_PY_BINDING(components_translator_query, 70) {
  py::module_ mod = submodule(m, "components.translator.query");

  mod.def("display_literal_token",
          [](py::object node, py::object language) {
            return q::display_literal_token(from_python(node), enum_arg<LanguageEnum>(language, "LanguageEnum"));
          },
          py::arg("node"), py::arg("language"));
  mod.def("_format_double_corvex", [](py::object value) { return q::_format_double_corvex(from_python(value)); },
          py::arg("value"));
  mod.def("ne", [](py::object node) { return q::ne(*q::expr_arg(from_python(node), "node")); }, py::arg("node"));
  // The third parameter has no name because its value is not read. It is still registered as
  // local_features, so a caller that passes it by keyword is accepted.
  mod.def("get_where_by_layer",
          [](py::object layer_for_feature_min, py::object where, py::object) {
            py::dict out;
            for (const auto &[layer, e] : q::get_where_by_layer(layer_map(layer_for_feature_min), from_python(where)))
              out[py::int_(layer)] = py::cast(e);
            return out;
          },
          py::arg("layer_for_feature_min"), py::arg("where"), py::arg("local_features") = py::none());

  // No constructor is registered, so Python cannot create a stage and obtains one from
  // compute_query_plan_stage. The attributes are read-only, and cte_type is given as the enum's
  // value, not as the member.
  py::class_<q::QueryPlanStage>(mod, "QueryPlanStage")
      .def_readonly("layer", &q::QueryPlanStage::layer)
      .def_readonly("layer_functions", &q::QueryPlanStage::layer_functions)
      .def_property_readonly("cte_type", [](const q::QueryPlanStage &s) { return to_python(shared::enum_value(s.cte_type)); })
      .def_readonly("fields_or_features_to_compute", &q::QueryPlanStage::fields_or_features_to_compute)
      .def_readonly("fields_or_features_to_report", &q::QueryPlanStage::fields_or_features_to_report);
  mod.def("compute_query_plan_stage",
          [](int64_t layer, py::object identifiers, py::object options, py::object layer_for_feature_min,
             py::object local_features) {
            // The pointer from lf_ptr is a temporary that lives until the whole call expression
            // ends, so the reference taken from it is good during the computation but must not be
            // kept by it.
            return q::compute_query_plan_stage(layer, str_list(identifiers, "identifiers"), str_list(options, "options"),
                                               layer_map(layer_for_feature_min), *lf_ptr(local_features));
          },
          py::arg("layer"), py::arg("identifiers"), py::arg("options"), py::arg("layer_for_feature_min"),
          py::arg("local_features"));

  mod.def("jexpr_factory",
          [](py::object local_features, py::object language, py::object explicit_nodes, py::object layer_for_feature_min,
             py::object get_function_template_func, py::object identifier_wrapper_factory, bool field_identifier_factory,
             py::object features_non_affected) {
            q::RendererSettings s;
            s.local_features = lf_ptr(local_features);
            // Uses the optional form of the enum conversion because None is this parameter's
            // default, unlike display_literal_token, where the language is required.
            s.language = opt_enum_arg<LanguageEnum>(language, "LanguageEnum");
            // None leaves the setting unset, while an empty list stores a pointer to an empty
            // vector. The renderer can thus tell "not given" from "given but empty"; the layer map
            // and features_non_affected are handled in the same way.
            if (!explicit_nodes.is_none())
              s.explicit_nodes = std::make_shared<std::vector<std::string>>(str_list(explicit_nodes, "explicit_nodes"));
            if (!layer_for_feature_min.is_none())
              s.layer_for_feature_min = std::make_shared<shared::ValueMap>(layer_map(layer_for_feature_min));
            if (!get_function_template_func.is_none()) s.get_function_template_func = python_getter(get_function_template_func);
            // This argument is converted even when it is None, so the setting receives whatever
            // from_python makes of None instead of being left alone.
            s.identifier_wrapper_factory = from_python(identifier_wrapper_factory);
            s.field_identifier_factory = field_identifier_factory;
            if (!features_non_affected.is_none())
              s.features_non_affected =
                  std::make_shared<std::vector<std::string>>(str_list(features_non_affected, "features_non_affected"));
            // The factory returns a pointer to a const Renderer, while the engine value needs a
            // non-const one, so the cast removes only the qualifier and the object stays the same.
            // The settings are moved into the factory and must not be read after this line.
            return to_python(shared::Value(std::const_pointer_cast<q::Renderer>(q::jexpr_factory(std::move(s)))));
          },
          py::arg("local_features"), py::arg("language") = py::none(), py::arg("explicit_nodes") = py::none(),
          py::arg("layer_for_feature_min") = py::none(), py::arg("get_function_template_func") = py::none(),
          py::arg("identifier_wrapper_factory") = py::none(), py::arg("field_identifier_factory") = false,
          py::arg("features_non_affected") = py::none());

  mod.def("create_formula",
          [](py::object feature_names, py::object local_features_specific) {
            py::dict out;
            // The feature names must be a list of str, and local_features_specific is required
            // here. The formulas are copied into a dict in the order they arrive; if a name came
            // twice, the later text would replace the earlier one.
            for (const auto &[name, text] : q::create_formula(str_list(feature_names, "feature_names"), lf_ptr(local_features_specific)))
              out[py::str(name)] = text;
            return out;
          },
          py::arg("feature_names"), py::arg("local_features_specific"));
}

}  // namespace tarnwick::py_bindings
