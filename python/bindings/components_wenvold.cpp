// Python bindings of the feature definition changes:
//   tarnwick._engine.components.actions.wenvold: wenvold (the DROP, ALTER and
//     CREATE action), the definition-data functions beside it
//     (generate_additional_data_for_sources, _for_variant, _for_macro,
//     _for_prepared_statement) and list_details_from_list_exprs
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/actions/wenvold.h"
#include "components/orchestrator/feature_details.h"
#include "datamodel/expr_and_features/expr.h"
#include "shared/enum_base.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using shared::Value;

// Turns the Python argument into a native enumerator. A value that from_python does not yield as
// an EnumMember, such as None or a plain string, ends in a TypeError.
shared::LanguageEnum wenvold_language(const py::handle &v) {
  auto member = from_python(v).object_as<shared::EnumMember>();
  // Descriptors are compared by address, so a member of another enumeration is refused even when
  // its name or index matches.
  if (!member || &member->descriptor() != &shared::enum_descriptor<shared::LanguageEnum>())
    throw py::type_error("language must be a LanguageEnum member");
  // The member index is used directly as the enumerator value, so the C++ enumerators must be
  // numbered exactly as the descriptor indexes them.
  return static_cast<shared::LanguageEnum>(member->index());
}

// The host's action list (an AntlrActions of the parser models).
std::shared_ptr<const parser::AntlrActions> wenvold_actions(const py::object &actions) {
  // The class is looked up at call time, so the parser models module need not be importable when
  // this binding is registered.
  py::object cls = py::module_::import("tarnwick._engine.components.parser.antlr.models").attr("AntlrActions");
  if (!py::isinstance(actions, cls)) throw py::type_error("actions must be an AntlrActions");
  // The native list is rebuilt from the dictionaries of to_dict_list, so changes made to it do not
  // write back to the Python object.
  return std::make_shared<const parser::AntlrActions>(
      parser::AntlrActions::from_dict_list(from_python(actions.attr("to_dict_list")())));
}

// Shares ownership with the Python wrapper instead of cloning, so the native functions work on the
// very feature set the caller holds. None fails the isinstance test and raises TypeError.
datamodel::LocalFeaturesPtr local_features_of(const py::object &set) {
  if (!py::isinstance<datamodel::LocalFeatures>(set)) throw py::type_error("local_features must be a LocalFeatures");
  return set.cast<datamodel::LocalFeaturesPtr>();
}

}  // namespace

TW_PY_BINDING(components_wenvold, 91) {
  py::module_ mod = submodule(m, "components.actions.wenvold");
  mod.def(
      "wenvold",
      [](py::object actions, py::object used_global_properties, bool is_explain_only, py::object language,
         py::object feature_details_from_antlr_actions) {
        // The arguments are converted before the action is called, so a wrong type raises before
        // any feature changes.
        orchestrator::StatementActionArgs args;
        args.actions = wenvold_actions(actions);
        args.used_global_properties = from_python(used_global_properties);
        args.is_explain_only = is_explain_only;
        args.language = wenvold_language(language);
        // Just local_features is carried over from the Python output object; the other members
        // keep their defaults.
        auto details = std::make_shared<orchestrator::GetFeatureDetailsFromAntlrActionsOutput>();
        details->local_features = local_features_of(feature_details_from_antlr_actions.attr("local_features"));
        args.feature_details = details;
        actions::wenvold(args);
      },
      py::arg("actions"), py::arg("used_global_properties"), py::arg("is_explain_only"), py::arg("language"),
      py::arg("feature_details_from_antlr_actions"));

  using DataFn = Value (*)(const std::string &, const datamodel::LocalFeaturesPtr &);
  // The vector is a temporary that is gone after the loop, so each lambda copies its function
  // pointer.
  for (const auto &[name, fn] : std::vector<std::pair<const char *, DataFn>>{
           {"generate_additional_data_for_sources", &actions::generate_additional_data_for_sources},
           {"generate_additional_data_for_variant", &actions::generate_additional_data_for_variant},
           {"generate_additional_data_for_macro", &actions::generate_additional_data_for_macro},
           {"generate_additional_data_for_prepared_statement",
            &actions::generate_additional_data_for_prepared_statement}}) {
    mod.def(
        name,
        [fn](const std::string &feature_name, py::object local_features) {
          return to_python(fn(feature_name, local_features_of(local_features)));
        },
        py::arg("feature_name"), py::arg("local_features"));
  }
  mod.def(
      "list_details_from_list_exprs",
      [](const std::vector<datamodel::ExprPtr> &list_inputs) {
        py::dict out;
        const auto details = actions::list_details_from_list_exprs(list_inputs);
        // Walks a named local so that the entries outlive the loop header. A repeated name would
        // keep its last type.
        for (const auto &[name, type] : details.entries())
          out[py::str(name)] = type;
        return out;
      },
      py::arg("list_inputs"));
}

}  // namespace tarnwick::py_bindings
