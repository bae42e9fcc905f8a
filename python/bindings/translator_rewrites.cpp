// Python bindings of the feature-graph rewrites
// (tarnwick._engine.components.translator.rewrites.*): each rewrite at its
// module's path, the overlay of two sets, and the inline CSV/JSON readers.
#include <pybind11/stl.h>

#include <set>

#include "binding_registry.h"
#include "datamodel_common.h"
#include "shared_value.h"
#include "components/translator/rewrites/inline_sources.h"
#include "components/translator/rewrites/rewrite_external_table.h"
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"
#include "components/translator/rewrites/rewrite_features_agg_transform.h"
#include "components/translator/rewrites/rewrite_features_array_merge_join.h"
#include "components/translator/rewrites/rewrite_features_extend.h"
#include "components/translator/rewrites/rewrite_features_tables.h"
#include "components/translator/rewrites/rewrite_features_transform_u.h"
#include "components/translator/rewrites/rewrite_function_external.h"
#include "components/translator/rewrites/rewrite_misc.h"
#include "components/translator/rewrites/rewrite_related.h"
#include "components/translator/rewrites/rewrite_transform_method.h"
#include "components/translator/rewrites/utils.h"
#include "shared/exceptions.h"

namespace tarnwick::py_bindings {

namespace rw = tarnwick::translator::rewrites;
namespace dm = tarnwick::datamodel;

namespace {

std::string type_name_of(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

// Gives access to the host's object itself, so in-place rewrites are visible in Python. Testing
// the type first turns None into a TypeError; the pointer cast alone would accept it as null.
dm::LocalFeatures &lf_ref(py::handle obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " + type_name_of(obj));
  return *obj.cast<dm::LocalFeatures *>();
}

using Rewrite = void (*)(dm::LocalFeatures &);

// Binds a rewrite that takes the features and nothing else. The argument is a plain object so that
// lf_ref can word the error, and the rewrite is captured by value because the lambda outlives this
// call. Python gets None: the result is the changed features.
void def_rewrite(py::module_ &mod, const char *name, Rewrite rewrite) {
  mod.def(name, [rewrite](py::object local_features) { rewrite(lf_ref(local_features)); }, py::arg("local_features"));
}

std::vector<std::string> names_arg(py::handle obj, const char *what) {
  // A str is iterable as well, so without the first test "ab" would be read as the two names "a"
  // and "b". Tuples, sets and generators are accepted.
  if (py::isinstance<py::str>(obj) || !py::isinstance<py::iterable>(obj))
    throw shared::TypeError(std::string(what) + " must be a list of str, not " + type_name_of(obj));
  std::vector<std::string> out;
  for (py::handle n : obj) {
    // Keeps out bytes, which pybind11 would otherwise cast to std::string.
    if (!py::isinstance<py::str>(n)) throw shared::TypeError(std::string(what) + " must hold str, not " + type_name_of(n));
    out.push_back(n.cast<std::string>());
  }
  return out;
}

// Accepts any iterable of engine types; an empty one gives an empty vector. Whether there are as
// many types as column names is not compared here.
std::vector<dm::TypePtr> types_arg(py::handle obj) {
  if (!py::isinstance<py::iterable>(obj)) throw shared::TypeError("column_types must be a list of types");
  std::vector<dm::TypePtr> out;
  for (py::handle t : obj) {
    // None is not a Type, so this test also keeps null pointers out of the vector the reader gets.
    if (!py::isinstance<dm::Type>(t)) throw shared::TypeError("column_types must hold types, not " + type_name_of(t));
    out.push_back(t.cast<dm::TypePtr>());
  }
  return out;
}

using Reader = rw::InlineSource (*)(const std::string &, const std::vector<std::string> &, const std::vector<dm::TypePtr> &,
                                    const std::string &, const shared::Value &, shared::LanguageEnum);

// Binds a reader of inline data. Both readers share one signature and differ for Python in the
// first argument's keyword, which content_arg supplies: csv_content or json_content.
void def_reader(py::module_ &mod, const char *name, const char *content_arg, Reader reader) {
  mod.def(
      name,
      [reader](const std::string &content, py::object source_columns, py::object column_types,
               const std::string &feature_name, py::object location, py::object language) {
        // Converted once, since both the reader and the rendering of its items need it. A bad
        // language therefore fails before the content is parsed.
        const shared::LanguageEnum lang = enum_arg<shared::LanguageEnum>(language, "LanguageEnum");
        rw::InlineSource out = reader(content, names_arg(source_columns, "source_columns"), types_arg(column_types),
                                      feature_name, from_python(location), lang);
        py::list items;
        // The reader returns select items as records; they are rendered here in the same language,
        // so the host receives them in finished form next to the source.
        for (const auto &item : out.items) items.append(rw::render_select_item(item, lang));
        return py::make_tuple(out.source, items);
      },
      py::arg(content_arg), py::arg("source_columns"), py::arg("column_types"), py::arg("feature_name"),
      py::arg("location"), py::arg("language"));
}

using InputHelper = std::vector<std::string> (*)(const std::string &, dm::LocalFeatures &);

// Binds a lookup from one feature name to a list of names. The features go in by reference,
// without a copy, and the vector comes back as a new Python list.
void def_input_helper(py::module_ &mod, const char *name, InputHelper helper) {
  mod.def(name, [helper](const std::string &feature_name, py::object local_features) {
    return helper(feature_name, lf_ref(local_features));
  }, py::arg("feature_name"), py::arg("local_features"));
}

// None gives an empty set, so a caller may leave the argument out. Repeated names collapse and the
// given order is lost, which suits a membership test.
std::set<std::string> name_set_arg(py::handle obj) {
  std::set<std::string> out;
  if (obj.is_none()) return out;
  for (py::handle n : obj) out.insert(n.cast<std::string>());
  return out;
}

// Registers the submodules of the rewrites that work on whole features. It is called once from the
// module's binding below and relies on nothing registered there.
void def_features_rewrites(py::module_ &m) {
  py::module_ related = submodule(m, "components.translator.rewrites.rewrite_related");
  def_rewrite(related, "rewrite_related", &rw::rewrite_related);
  def_input_helper(related, "get_input_features", &rw::get_input_features);
  related.def("find_group_by_in_dependencies", [](const std::string &feature_name, py::object local_features) {
    return rw::find_group_by_in_dependencies(feature_name, lf_ref(local_features));
  }, py::arg("feature_name"), py::arg("local_features"));

  py::module_ full = submodule(m, "components.translator.rewrites.rewrite_features_agg_full_table");
  def_rewrite(full, "rewrite_features_agg_full_table", &rw::rewrite_features_agg_full_table);
  // The same engine function is bound again under two more module paths below, so a host can
  // import it from whichever rewrite module it uses. A change to it shows at all three.
  full.def("feature_to_feature_ref", &rw::feature_to_feature_ref, py::arg("feature_name"));
  full.def("_group_by_to_group_by_ref", [](dm::ExprPtr group_by, py::object local_features) {
    return rw::_group_by_to_group_by_ref(group_by, lf_ref(local_features));
  }, py::arg("group_by"), py::arg("local_features"));

  py::module_ in_transform = submodule(m, "components.translator.rewrites.rewrite_features_agg_transform");
  in_transform.def("rewrite_features_agg_transform", [](py::object local_features, py::object query_attributes) {
    // None becomes a null pointer, which tells the rewrite that no query attributes were given.
    // Otherwise the pointer borrows the host's object and is valid for this call, while Python
    // holds the argument.
    const dm::QueryAttributes *q = query_attributes.is_none() ? nullptr : query_attributes.cast<dm::QueryAttributes *>();
    return rw::rewrite_features_agg_transform(lf_ref(local_features), q);
  }, py::arg("local_features"), py::arg("query_attributes") = py::none());
  in_transform.def("_sanitize_nodes", [](py::list feature_names) {
    std::vector<std::string> names;
    // A None entry is passed on as an empty string and not dropped, so the vector has as many
    // entries as the host's list: ["a", None] gives "a" and "".
    for (py::handle n : feature_names) names.push_back(n.is_none() ? std::string() : n.cast<std::string>());
    return rw::_sanitize_nodes(names);
  }, py::arg("feature_names"));
  in_transform.def("feature_to_feature_ref", &rw::feature_to_feature_ref, py::arg("feature_name"));

  py::module_ merge = submodule(m, "components.translator.rewrites.rewrite_features_array_merge_join");
  def_rewrite(merge, "rewrite_features_array_merge_join", &rw::rewrite_features_array_merge_join);
  def_input_helper(merge, "get_input_features_from_dependencies", &rw::get_input_features_from_dependencies);
  py::module_ ml = submodule(m, "components.translator.rewrites.rewrite_external_ml");
  def_rewrite(ml, "rewrite_external_ml", &rw::rewrite_external_ml);

  py::module_ keys = submodule(m, "components.translator.rewrites.rewrite_features_transform_u");
  def_rewrite(keys, "rewrite_features_transform_u", &rw::rewrite_features_transform_u);
  // Bound here as well as in the merge-join module above, with the same function behind both.
  def_input_helper(keys, "get_input_features_from_dependencies", &rw::get_input_features_from_dependencies);
  keys.def("is_constant_context", [](const std::string &feature_name, py::object local_features) {
    return rw::is_constant_context(feature_name, lf_ref(local_features));
  }, py::arg("feature_name"), py::arg("local_features"));

  py::module_ extend = submodule(m, "components.translator.rewrites.rewrite_features_extend");
  def_rewrite(extend, "rewrite_features_extend", &rw::rewrite_features_extend);
  extend.def("feature_to_feature_ref", &rw::feature_to_feature_ref, py::arg("feature_name"));
  extend.def("_pretty_naming_for_fields", [](std::vector<std::string> base, py::list to_add, std::vector<dm::ExprPtr> exprs) {
    // The fields to add may be other things than strings, so each goes through from_python into a
    // Value, while the base names are converted straight to strings.
    shared::ValueList fields;
    for (py::handle f : to_add) fields.push_back(from_python(f));
    return rw::_pretty_naming_for_fields(base, fields, exprs);
  }, py::arg("fields_base_names"), py::arg("fields_to_add"), py::arg("features_to_add_exprs"));
  extend.def("get_upstream_leaf_features", [](std::vector<std::string> names, py::object local_features, py::object stop_at) {
    // A missing stop_at arrives as an empty set, so no feature name is excluded by it. The leaf
    // names come back as a converted container, apart from the features.
    return rw::get_upstream_leaf_features(names, lf_ref(local_features), name_set_arg(stop_at));
  }, py::arg("features_to_resolve"), py::arg("local_features"), py::arg("stop_at") = py::none());
  extend.def("_get_externally_bound_features", [](py::object local_features) {
    return rw::_get_externally_bound_features(lf_ref(local_features));
  }, py::arg("local_features"));
  extend.def("_get_compulsory_input_ancestors_from_group_by", [](std::vector<std::string> names, py::object local_features) {
    return rw::_get_compulsory_input_ancestors_from_group_by(names, lf_ref(local_features));
  }, py::arg("features_to_add"), py::arg("local_features"));
  extend.def("_get_row_field_details", [](const dm::RowField &field) {
    auto [name, entity] = rw::_get_row_field_details(field);
    // The entity is optional and shows as None in Python when absent. Both branches are wrapped in
    // py::object because str and none have no common type for the conditional.
    return py::make_tuple(name, entity ? py::object(py::str(*entity)) : py::object(py::none()));
  }, py::arg("row_field"));

  py::module_ tables = submodule(m, "components.translator.rewrites.rewrite_features_tables");
  // Not bound through def_rewrite since it needs the language too and returns a value.
  tables.def("rewrite_features_tables", [](py::object local_features, py::object language) {
    // Resolved ahead of the rewrite, so an unknown language is reported while the features are
    // still unchanged.
    const shared::LanguageEnum lang = enum_arg<shared::LanguageEnum>(language, "LanguageEnum");
    rw::rewrite_features_tables(lf_ref(local_features), lang);
    // Hands back the very object it was given, already rewritten in place; it is not a copy, and a
    // host that keeps the old reference sees the same changes.
    return local_features;
  }, py::arg("local_features"), py::arg("language"));
  tables.def("get_local_input_features_from_feature_names",
             [](const std::string &table, py::object feature_names, py::object local_features, py::object overwrite) {
               // Stays empty unless the host gives a dict, so the engine function always receives
               // a map and needs no "not given" case.
               shared::ValueMap over;
               if (!overwrite.is_none()) {
                 shared::Value v = from_python(overwrite);
                 // Copied out of v, because v ends with this block while over is still needed for
                 // the call.
                 if (v.is_map()) over = v.as_map();
               }
               return rw::get_local_input_features_from_feature_names(table, names_arg(feature_names, "feature_names"),
                                                                      lf_ref(local_features), over);
             },
             py::arg("feature_table_name"), py::arg("feature_names"), py::arg("local_features"),
             py::arg("overwrite_params") = py::none());
  tables.def("_jexpr_for_bind_columns_template", [](py::object expr) {
    return rw::_jexpr_for_bind_columns_template(from_python(expr));
  }, py::arg("expr"));
}

}  // namespace

TW_PY_BINDING(translator_rewrites, 75) {
  py::module_ utils = submodule(m, "components.translator.rewrites.utils");
  utils.def(
      "merge_feature_rewrites",
      [](py::object local_features, py::object local_features_overwrite) {
        // Both sets must be LocalFeatures and both are passed by reference, without a copy being
        // made for the call.
        return rw::merge_feature_rewrites(lf_ref(local_features), lf_ref(local_features_overwrite));
      },
      py::arg("local_features"), py::arg("local_features_overwrite"));

  py::module_ transform = submodule(m, "components.translator.rewrites.rewrite_transform_method");
  def_rewrite(transform, "rewrite_transform_method", &rw::rewrite_transform_method);
  py::list methods;
  // Collected as pairs and turned into a dict by Python's own dict constructor, which keeps the
  // order of the engine's table. The dict is separate from that table, so editing it in Python
  // does not change how the rewrite maps methods.
  for (const auto &[method, function] : rw::method_to_function()) methods.append(py::make_tuple(method, function));
  transform.attr("METHOD_TO_FUNCTION") = py::dict(methods);

  py::module_ misc = submodule(m, "components.translator.rewrites.rewrite_misc");
  def_rewrite(misc, "rewrite_element_at_key_or_keys", &rw::rewrite_element_at_key_or_keys);
  def_rewrite(misc, "rewrite_bind_value", &rw::rewrite_bind_value);
  misc.def(
      "rewrite_bound_feature_definitions",
      [](py::object local_features, py::object strict_mode) {
        // A plain cast would read None as false. The test insists on a real bool, so strict_mode=1
        // or None raises TypeError before any definition is rewritten.
        if (!py::isinstance<py::bool_>(strict_mode))
          throw shared::TypeError("strict_mode must be bool, not " + type_name_of(strict_mode));
        rw::rewrite_bound_feature_definitions(lf_ref(local_features), strict_mode.cast<bool>());
      },
      py::arg("local_features"), py::arg("strict_mode") = false);

  py::module_ external = submodule(m, "components.translator.rewrites.rewrite_function_external");
  def_rewrite(external, "rewrite_function_external", &rw::rewrite_function_external);

  py::module_ table = submodule(m, "components.translator.rewrites.rewrite_external_table");
  def_rewrite(table, "rewrite_external_table", &rw::rewrite_external_table);
  def_rewrite(table, "rewrite_bind_columns", &rw::rewrite_bind_columns);
  // The templates are published as module attributes for hosts to read. Assigning another value to
  // such an attribute changes only the Python module, not the constant the engine uses.
  table.attr("TEMPLATE_VALUES_CLAUSE") = rw::kTemplateValuesClause;
  table.attr("TEMPLATE_BIGQUERY_UNNEST") = rw::kTemplateBigqueryUnnest;
  table.attr("TEMPLATE_CAST_ITEM") = rw::kTemplateCastItem;
  table.attr("TEMPLATE_SELECT_QUERY") = rw::kTemplateSelectQuery;
  table.attr("TEMPLATE_ON_CONDITION") = rw::kTemplateOnCondition;
  // The two readers return a pair: the source first, then the list of rendered select items. Hosts
  // unpack them in that order.
  def_reader(table, "_parse_csv_to_source", "csv_content", &rw::parse_csv_to_source);
  def_reader(table, "_parse_json_to_source", "json_content", &rw::parse_json_to_source);
  def_features_rewrites(m);
  // Bound without argument names, so Python must pass both values by position. The value may be of
  // any type from_python can convert.
  table.def("_render_literal_on_condition", [](const std::string &column, py::object value) {
    return rw::render_literal_on_condition(column, from_python(value));
  });
}

}  // namespace tarnwick::py_bindings
