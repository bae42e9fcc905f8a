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
#include "components/translator/antlr/entry.h"
#include "components/translator/antlr/literals.h"
#include "components/translator/antlr/naming.h"
#include "components/translator/antlr/param_replacement.h"
#include "components/translator/antlr/positions.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel_common.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace ex = tarnwick::translator::antlr;
namespace tamrel = tarnwick::translator::tamrel;
using shared::Value;

namespace {

// The engine's view of a host action record: the keys feature extraction reads.
parser::AntlrAction action_view(const py::handle &action) {
  // A record is recognised by its get method, not by its class, so a plain dict is accepted as
  // well.
  if (!py::hasattr(action, "get")) throw shared::TypeError("expected an AntlrAction record");
  shared::ValueMap view;
  // A fresh object serves as the default because nothing in the record can be identical to it.
  // This keeps a stored None apart from a missing key: {"properties": None} gives the view a null
  // entry, {} gives it no entry.
  py::object absent = py::module_::import("builtins").attr("object")();
  for (const char *key : {"action_type", "query_num", "features", "properties"}) {
    py::object v = action.attr("get")(key, absent);
    if (!v.is(absent)) view.set(key, from_python(v));
  }
  return parser::AntlrAction(Value(std::move(view)));
}

// Views keep the order of the records, so view i describes record i. select_antlr_actions below
// depends on that.
std::vector<parser::AntlrAction> action_views(const py::handle &actions) {
  std::vector<parser::AntlrAction> out;
  for (py::handle a : actions) out.push_back(action_view(a));
  return out;
}

// An empty optional becomes None; otherwise the nine slots become a list of ints in slot order.
py::object interval_to_python(const std::optional<std::array<int64_t, 9>> &slots) {
  if (!slots) return py::none();
  py::list out;
  for (int64_t n : *slots) out.append(n);
  return out;
}

// Four-place positions come back as tuples.
py::object positions_to_python(const shared::ValueMap &info) {
  py::dict out;
  for (const auto &[k, v] : info) {
    // The rebuilding below applies to a "meta" entry that is a map. Other keys, and a "meta" of
    // another kind, are converted as they are.
    if (k != "meta" || !v.is_map()) {
      out[py::str(k)] = to_python(v);
      continue;
    }
    py::dict meta;
    for (const auto &[mk, mv] : v.as_map()) {
      if (mk == "position_info") {
        meta[py::str(mk)] = py::tuple(to_python(mv));
      } else if (mk == "param_positions" && mv.is_list()) {
        py::list items;
        // A missing position stays None and keeps its place, so the indexes still line up with the
        // parameters: [[1, 0, 1, 5], null] becomes [(1, 0, 1, 5), None]. Both branches are cast to
        // py::object because the conditional needs one common type.
        for (const Value &p : mv.as_list()) items.append(p.is_null() ? py::object(py::none()) : py::object(py::tuple(to_python(p))));
        meta[py::str(mk)] = items;
      } else {
        meta[py::str(mk)] = to_python(mv);
      }
    }
    out[py::str(k)] = meta;
  }
  return out;
}

tamrel::IdsToExprs exprs_arg(const py::handle &ids_to_exprs) {
  tamrel::IdsToExprs out;
  for (auto [k, v] : ids_to_exprs.cast<py::dict>()) {
    // Tested before the cast so that a wrong value, None included, raises a TypeError naming the
    // argument instead of pybind11's general cast error.
    if (!py::isinstance<datamodel::Expr>(v)) throw shared::TypeError("ids_to_exprs must map parse ids to expressions");
    out.set(k.cast<std::string>(), v.cast<datamodel::ExprPtr>());
  }
  return out;
}

// Entries are inserted in the map's iteration order, which a Python dict preserves.
py::dict names_to_python(const datamodel::OrderedMap<std::string> &names) {
  py::dict out;
  for (const auto &[id, name] : names) out[py::str(id)] = py::str(name);
  return out;
}

py::dict exprs_to_python(const tamrel::IdsToExprs &exprs) {
  py::dict out;
  // The cast needs the expression classes to be bound by the time this runs.
  for (const auto &[id, e] : exprs) out[py::str(id)] = py::cast(e);
  return out;
}

// Accepts an iterable of strings. Order and duplicates are kept, so a list passes its own order on
// to the engine, while a set passes an arbitrary one.
std::vector<std::string> selected_arg(const py::handle &ids) {
  std::vector<std::string> out;
  for (py::handle id : ids) out.push_back(id.cast<std::string>());
  return out;
}

// Writes the engine's changes to the feature values back into the host's dicts.
void write_back(const Value &values, const py::list &host) {
  // Records are paired by index, so values must come from this same list with its order unchanged;
  // extra entries on either side are ignored.
  for (size_t i = 0; i < values.as_list().size() && i < py::len(host); ++i) {
    py::object target = host[i];
    // All keys of the record are written, changed or not, so a nested list or dict in the host's
    // record is replaced by a newly converted one and older references to it stop following the
    // record. A key that the engine removed stays in the host's dict. Because from_python turns
    // keys into text, an integer key 1 would gain a second entry "1".
    for (const auto &[k, v] : values.as_list()[i].as_map()) target[py::str(k)] = to_python(v);
  }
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
        // The mark goes into the engine's views, so the host's records do not gain this key.
        for (size_t i = 0; i < views.size(); ++i) views[i].set("__position__", Value(static_cast<int64_t>(i)));
        py::list out;
        // The result follows the order of the selection, not of the input: if the views marked 2
        // and 0 come back in that order, the list is [antlr_actions[2], antlr_actions[0]].
        for (const auto &v : actions::select_antlr_actions(views, c.as_map()))
          out.append(antlr_actions[static_cast<size_t>(v.get("__position__").as_int())]);
        return out;
      },
      py::arg("antlr_actions"), py::arg("criteria"));

  py::module_ mod = submodule(m, "components.translator.antlr");
  // Filled once, when the module is bound. It is a Python copy, so changing it from Python does
  // not alter the table the engine reads. Converting the values to enum members relies on the enum
  // bindings being registered earlier, hence an order above 11.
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
        // The features come back as newly built dicts, so editing them does not change the action
        // records they were read from.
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
        // None is passed on as a null pointer. Nothing is returned: the engine is given the bound
        // type object itself, so the effect shows in type_obj, while entity_mapping is read from a
        // converted copy.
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
        // The engine stamps this converted copy, not the host's dicts, so the stamps have to be
        // carried over by the loop below.
        Value values = from_python(antlr_features);
        ex::add_absolute_names_to_antlr_features(values);
        // Copies back just the stamp, unlike write_back, so the other entries of a host dict keep
        // their identity. A record without a stamp is left as it was. The list passed in is
        // returned, holding the same dicts.
        for (size_t i = 0; i < values.as_list().size(); ++i)
          if (const Value *stamped = values.as_list()[i].as_map().find("feature_absolute_name"))
          {
            py::object value = antlr_features[i];
            value[py::str("feature_absolute_name")] = to_python(*stamped);
          }
        return antlr_features;
      },
      py::arg("antlr_features"));

  // Goes through positions_to_python so that positions arrive as tuples; the formatting info below
  // uses the plain conversion, where lists stay lists.
  mod.def("get_position_info_for_feature",
          [](py::object f) { return positions_to_python(ex::get_position_info_for_feature(from_python(f))); },
          py::arg("antlr_feature"));
  mod.def("get_formatting_info_for_feature",
          [](py::object f) { return to_python(Value(ex::get_formatting_info_for_feature(from_python(f)))); },
          py::arg("antlr_feature"));
  mod.def(
      "replace_id_by_feature_in_params_scalar",
      [](py::object param, py::object ids) {
        return ex::replace_id_by_feature_in_params_scalar(from_python(param), exprs_arg(ids));
      },
      py::arg("param"), py::arg("ids_to_exprs"));
  mod.def(
      "replace_id_by_feature_in_params",
      [](py::object param, py::object ids) -> py::object {
        auto r = ex::replace_id_by_feature_in_params(from_python(param), exprs_arg(ids));
        // The result is either one expression or a vector of them. A single one is returned bare,
        // not as a list of one, and a vector becomes a Python list through the stl.h casters.
        if (auto *one = std::get_if<datamodel::ExprPtr>(&r)) return py::cast(*one);
        return py::cast(std::get<std::vector<datamodel::ExprPtr>>(r));
      },
      py::arg("param"), py::arg("ids_to_exprs"));
  mod.def(
      "_resolve_param_identity",
      [](py::object param_id, py::object antlr_features, py::object visited) {
        // Kept in a named local so that the converted records outlive the index built from them.
        Value values = from_python(antlr_features);
        ex::RecordIndex index(values);
        // Without a visited set the engine is called without one, and there is nothing to report
        // back to the caller.
        if (visited.is_none()) return ex::_resolve_param_identity(from_python(param_id), index);
        std::unordered_set<std::string> seen;
        for (py::handle v : visited) seen.insert(v.cast<std::string>());
        std::string out = ex::_resolve_param_identity(from_python(param_id), index, &seen);
        // The engine worked on a C++ copy of the set, so the ids it added are put back into the
        // caller's own. Adding an id already present changes nothing: with {"a"} passed in and "b"
        // met on the way, the caller ends with {"a", "b"}. If the call above throws, the caller's
        // set stays unchanged.
        for (const auto &v : seen) visited.attr("add")(py::str(v));
        return out;
      },
      py::arg("param_id"), py::arg("antlr_features"), py::arg("visited") = py::none());
  mod.def(
      "_create_unnamed_name",
      [](py::object antlr_feature, py::object selected, py::object antlr_features) {
        Value values = from_python(antlr_features);
        ex::RecordIndex index(values);
        // Converted separately from antlr_features, so this is a different copy from the matching
        // record in the index; the two can be matched by content, not by address.
        Value f = from_python(antlr_feature);
        // Checked before as_map() is used, so that a wrong argument raises a TypeError naming it.
        if (!f.is_map()) throw shared::TypeError("antlr_feature must be a dict");
        return ex::_create_unnamed_name(f.as_map(), selected_arg(selected), index);
      },
      py::arg("antlr_feature"), py::arg("antlr_feature_ids_selected"), py::arg("antlr_features"));
  mod.def(
      "_get_absolute_name",
      [](py::object antlr_feature, const std::string &key) {
        Value f = from_python(antlr_feature);
        if (!f.is_map()) throw shared::TypeError("antlr_feature must be a dict");
        return ex::_get_absolute_name(f.as_map(), key);
      },
      py::arg("antlr_feature"), py::arg("key"));
  mod.def(
      "get_features_from_antlr_features",
      [](py::list antlr_features, py::object selected) {
        Value values = from_python(antlr_features);
        ex::FeaturesFromAntlr out = ex::get_features_from_antlr_features(values, selected_arg(selected));
        // Must follow the extraction, which changes values in place, and runs before the result is
        // built. If the extraction throws, this line is not reached and the host's dicts keep
        // their earlier contents.
        write_back(values, antlr_features);
        // The order of the tuple is part of the interface: names by id, expressions by id, then
        // the local features.
        return py::make_tuple(names_to_python(out.ids_to_feature_names), exprs_to_python(out.ids_to_exprs),
                              py::cast(out.local_features));
      },
      py::arg("antlr_features"), py::arg("antlr_feature_ids_selected"));

  mod.def(
      "_set_local_feature_or_raise_if_exists",
      [](std::shared_ptr<datamodel::LocalFeatures> local_features_output, const std::string &feature_name,
         std::shared_ptr<datamodel::Feature> feature, bool exception_if_exists) {
        // Works on the LocalFeatures object that Python holds, through its shared pointer, so the
        // caller sees the change there and gets None back.
        ex::_set_local_feature_or_raise_if_exists(*local_features_output, feature_name, feature, exception_if_exists);
      },
      py::arg("local_features_output"), py::arg("feature_name"), py::arg("feature"),
      py::arg("exception_if_exists") = true);

  // The first three properties convert on each read, so two reads give two separate containers and
  // a change made to one does not appear in the next. Code that needs a stable container should
  // read the property once and keep it.
  py::class_<ex::GetFeatureDetailsFromAntlrActionsOutput, std::shared_ptr<ex::GetFeatureDetailsFromAntlrActionsOutput>>(
      mod, "GetFeatureDetailsFromAntlrActionsOutput")
      .def_property_readonly("antlr_features", [](const ex::GetFeatureDetailsFromAntlrActionsOutput &o) { return to_python(o.antlr_features); })
      .def_property_readonly("ids_to_feature_names", [](const ex::GetFeatureDetailsFromAntlrActionsOutput &o) { return names_to_python(o.ids_to_feature_names); })
      .def_property_readonly("ids_to_exprs", [](const ex::GetFeatureDetailsFromAntlrActionsOutput &o) { return exprs_to_python(o.ids_to_exprs); })
      .def_property_readonly("local_features", [](const ex::GetFeatureDetailsFromAntlrActionsOutput &o) { return o.local_features; });
  mod.def(
      "get_feature_details_from_antlr_actions",
      [](py::object antlr_actions, py::object used_global_properties, py::object skip) {
        // Expects the object that holds the records in its actions attribute; a bare list has no
        // such attribute and is refused.
        if (!py::hasattr(antlr_actions, "actions")) throw shared::TypeError("antlr_actions must be an AntlrActions");
        // Demands a real bool, so 1 or None raises a TypeError instead of being taken for its
        // truth value.
        if (!py::isinstance<py::bool_>(skip)) throw shared::TypeError("skip_namespace_resolution must be a bool");
        parser::AntlrActions actions(action_views(antlr_actions.attr("actions")));
        // The engine works on the views made above and nothing is written back, unlike
        // get_features_from_antlr_features. The resulting feature values are reached through
        // antlr_features of the returned object, which is held by shared pointer to match the
        // holder type of its class.
        return std::make_shared<ex::GetFeatureDetailsFromAntlrActionsOutput>(ex::get_feature_details_from_antlr_actions(
            actions, from_python(used_global_properties), skip.cast<bool>()));
      },
      py::arg("antlr_actions"), py::arg("used_global_properties"), py::arg("skip_namespace_resolution") = false);
}

}  // namespace tarnwick::py_bindings
