// Python bindings of feature extraction's building blocks:
//   tarnwick._engine.components.actions.utils: select_antlr_actions
//   tarnwick._engine.components.translator.antlr: the collection of the
//     defined feature values, the literal helpers and LITERAL_EQUIVALENTS,
//     and the namespace step.
// Action records are the host's own objects: the engine reads the keys it
// needs through their `get` and hands back the selected objects themselves.
// Feature values are host dicts; the namespace step's stamps are written
// back into them.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/actions/utils.h"
#include "components/translator/antlr/absolute_names.h"
#include "components/translator/antlr/collect.h"
#include "components/translator/antlr/literals.h"
#include "datamodel_common.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace ex = tarnwick::translator::antlr;
using shared::Value;

namespace {

// The engine's view of a host action record: the keys feature extraction reads.
parser::AntlrAction action_view(const py::handle &action) {
  if (!py::hasattr(action, "get")) throw shared::TypeError("expected an AntlrAction record");
  shared::ValueMap view;
  py::object absent = py::module_::import("builtins").attr("object")();
  for (const char *key : {"action_type", "query_num", "features", "properties"}) {
    py::object v = action.attr("get")(key, absent);
    if (!v.is(absent)) view.set(key, from_python(v));
  }
  return parser::AntlrAction(Value(std::move(view)));
}

std::vector<parser::AntlrAction> action_views(const py::handle &actions) {
  std::vector<parser::AntlrAction> out;
  for (py::handle a : actions) out.push_back(action_view(a));
  return out;
}

py::object interval_to_python(const std::optional<std::array<int64_t, 9>> &slots) {
  if (!slots) return py::none();
  py::list out;
  for (int64_t n : *slots) out.append(n);
  return out;
}

}  // namespace

TW_PY_BINDING(translator_antlr, 81) {
  py::module_ utils = submodule(m, "components.actions.utils");
  utils.def(
      "select_antlr_actions",
      [](py::list antlr_actions, py::object criteria) {
        Value c = from_python(criteria);
        if (!c.is_map()) throw shared::TypeError("criteria must be a dict");
        // Mark each view with its place so the host's own records come back.
        std::vector<parser::AntlrAction> views = action_views(antlr_actions);
        for (size_t i = 0; i < views.size(); ++i) views[i].set("__position__", Value(static_cast<int64_t>(i)));
        py::list out;
        for (const auto &v : actions::select_antlr_actions(views, c.as_map()))
          out.append(antlr_actions[static_cast<size_t>(v.get("__position__").as_int())]);
        return out;
      },
      py::arg("antlr_actions"), py::arg("criteria"));

  py::module_ mod = submodule(m, "components.translator.antlr");
  py::dict equivalents;
  for (const auto &[name, type] : ex::LITERAL_EQUIVALENTS) equivalents[py::str(std::string(name))] = to_python(shared::enum_value(type));
  mod.attr("LITERAL_EQUIVALENTS") = equivalents;

  mod.def("_property_is_null", [](py::object v) { return ex::_property_is_null(from_python(v)); }, py::arg("property_value"));
  mod.def(
      "_get_applicable_properties",
      [](py::object local, py::object global) {
        return to_python(Value(ex::_get_applicable_properties(from_python(local), from_python(global))));
      },
      py::arg("used_local_properties"), py::arg("used_global_properties"));
  mod.def(
      "get_antlr_features_from_antlr_actions",
      [](py::list antlr_actions, py::object used_global_properties) {
        return to_python(Value(ex::get_antlr_features_from_antlr_actions(action_views(antlr_actions),
                                                                         from_python(used_global_properties))));
      },
      py::arg("antlr_actions"), py::arg("used_global_properties"));

  mod.def(
      "get_value_with_the_right_type",
      [](py::object value, py::object type_) {
        return to_python(ex::get_value_with_the_right_type(from_python(value),
                                                           enum_arg<shared::DataTypeEnum>(type_, "DataTypeEnum")));
      },
      py::arg("value"), py::arg("type_"));
  mod.def("is_strict_true_false", [](py::object value) { return ex::is_strict_true_false(from_python(value)); },
          py::arg("value"));
  mod.def("parse_interval_string", [](const std::string &text) { return interval_to_python(ex::parse_interval_string(text)); },
          py::arg("interval_string"));
  mod.def(
      "update_type_entities_with_resolved_names",
      [](py::object type_obj, py::object entity_mapping) {
        Value mapping = from_python(entity_mapping);
        if (!mapping.is_map()) throw shared::TypeError("entity_mapping must be a dict");
        ex::update_type_entities_with_resolved_names(type_obj.is_none() ? nullptr : type_obj.cast<datamodel::TypePtr>(),
                                                     mapping.as_map());
      },
      py::arg("type_obj"), py::arg("entity_mapping"));

  mod.def(
      "get_absolute_names_from_antlr_features_new",
      [](py::object antlr_features) {
        py::dict out;
        for (const auto &[id, name] : ex::get_absolute_names_from_antlr_features_new(from_python(antlr_features)))
          out[py::str(id)] = py::str(name);
        return out;
      },
      py::arg("antlr_features"));
  mod.def(
      "add_absolute_names_to_antlr_features",
      [](py::list antlr_features) {
        Value values = from_python(antlr_features);
        ex::add_absolute_names_to_antlr_features(values);
        for (size_t i = 0; i < values.as_list().size(); ++i)
          if (const Value *stamped = values.as_list()[i].as_map().find("feature_absolute_name"))
          {
            py::object value = antlr_features[i];
            value[py::str("feature_absolute_name")] = to_python(*stamped);
          }
        return antlr_features;
      },
      py::arg("antlr_features"));
}

}  // namespace tarnwick::py_bindings
