// Python bindings of the feature-graph rewrites
// (tarnwick._engine.components.translator.rewrites.*): each rewrite at its
// module's path, the constant evaluation helpers, the overlay of two sets,
// and the inline CSV/JSON readers.
#include <pybind11/stl.h>

#include <set>

#include "binding_registry.h"
#include "datamodel_common.h"
#include "shared_value.h"
#include "components/translator/rewrites/inline_sources.h"
#include "components/translator/rewrites/rewrite_eval_const.h"
#include "components/translator/rewrites/rewrite_external_table.h"
#include "components/translator/rewrites/rewrite_function_external.h"
#include "components/translator/rewrites/rewrite_misc.h"
#include "components/translator/rewrites/rewrite_transform_method.h"
#include "components/translator/rewrites/utils.h"
#include "shared/exceptions.h"

namespace tarnwick::py_bindings {

namespace rw = tarnwick::translator::rewrites;
namespace dm = tarnwick::datamodel;

namespace {

std::string type_name_of(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

dm::LocalFeatures &lf_ref(py::handle obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " + type_name_of(obj));
  return *obj.cast<dm::LocalFeatures *>();
}

using Rewrite = void (*)(dm::LocalFeatures &);

void def_rewrite(py::module_ &mod, const char *name, Rewrite rewrite) {
  mod.def(name, [rewrite](py::object local_features) { rewrite(lf_ref(local_features)); }, py::arg("local_features"));
}

std::vector<std::string> names_arg(py::handle obj, const char *what) {
  if (py::isinstance<py::str>(obj) || !py::isinstance<py::iterable>(obj))
    throw shared::TypeError(std::string(what) + " must be a list of str, not " + type_name_of(obj));
  std::vector<std::string> out;
  for (py::handle n : obj) {
    if (!py::isinstance<py::str>(n)) throw shared::TypeError(std::string(what) + " must hold str, not " + type_name_of(n));
    out.push_back(n.cast<std::string>());
  }
  return out;
}

std::vector<dm::TypePtr> types_arg(py::handle obj) {
  if (!py::isinstance<py::iterable>(obj)) throw shared::TypeError("column_types must be a list of types");
  std::vector<dm::TypePtr> out;
  for (py::handle t : obj) {
    if (!py::isinstance<dm::Type>(t)) throw shared::TypeError("column_types must hold types, not " + type_name_of(t));
    out.push_back(t.cast<dm::TypePtr>());
  }
  return out;
}

using Reader = rw::InlineSource (*)(const std::string &, const std::vector<std::string> &, const std::vector<dm::TypePtr> &,
                                    const std::string &, const shared::Value &, shared::LanguageEnum);

void def_reader(py::module_ &mod, const char *name, const char *content_arg, Reader reader) {
  mod.def(
      name,
      [reader](const std::string &content, py::object source_columns, py::object column_types,
               const std::string &feature_name, py::object location, py::object language) {
        const shared::LanguageEnum lang = enum_arg<shared::LanguageEnum>(language, "LanguageEnum");
        rw::InlineSource out = reader(content, names_arg(source_columns, "source_columns"), types_arg(column_types),
                                      feature_name, from_python(location), lang);
        py::list items;
        for (const auto &item : out.items) items.append(rw::render_select_item(item, lang));
        return py::make_tuple(out.source, items);
      },
      py::arg(content_arg), py::arg("source_columns"), py::arg("column_types"), py::arg("feature_name"),
      py::arg("location"), py::arg("language"));
}

}  // namespace

TW_PY_BINDING(translator_rewrites, 75) {
  py::module_ utils = submodule(m, "components.translator.rewrites.utils");
  utils.def(
      "merge_feature_rewrites",
      [](py::object local_features, py::object local_features_overwrite) {
        return rw::merge_feature_rewrites(lf_ref(local_features), lf_ref(local_features_overwrite));
      },
      py::arg("local_features"), py::arg("local_features_overwrite"));

  py::module_ transform = submodule(m, "components.translator.rewrites.rewrite_transform_method");
  def_rewrite(transform, "rewrite_transform_method", &rw::rewrite_transform_method);
  py::list methods;
  for (const auto &[method, function] : rw::method_to_function()) methods.append(py::make_tuple(method, function));
  transform.attr("METHOD_TO_FUNCTION") = py::dict(methods);

  py::module_ eval_const = submodule(m, "components.translator.rewrites.rewrite_eval_const");
  def_rewrite(eval_const, "rewrite_eval_const", &rw::rewrite_eval_const);
  eval_const.def(
      "format_const_value_for_corvex",
      [](py::object value) { return rw::format_const_value_for_corvex(from_python(value)); }, py::arg("value"));
  eval_const.def(
      "_extract_identifiers_from_formula",
      [](const std::string &formula) -> py::object {
        const auto names = rw::extract_identifiers_from_formula(formula);
        if (!names) return py::none();
        py::set out;
        for (const auto &n : *names) out.add(py::str(n));
        return std::move(out);
      },
      py::arg("formula"));
  eval_const.def(
      "_formula_is_resolvable",
      [](const std::string &formula, py::object available_names) {
        if (py::isinstance<py::str>(available_names) || !py::isinstance<py::iterable>(available_names))
          throw shared::TypeError("available_names must be a set of str, not " + type_name_of(available_names));
        std::set<std::string> names;
        for (py::handle n : available_names) {
          if (!py::isinstance<py::str>(n)) throw shared::TypeError("available_names must hold str, not " + type_name_of(n));
          names.insert(n.cast<std::string>());
        }
        return rw::formula_is_resolvable(formula, names);
      },
      py::arg("formula"), py::arg("available_names"));

  py::module_ misc = submodule(m, "components.translator.rewrites.rewrite_misc");
  def_rewrite(misc, "rewrite_element_at_key_or_keys", &rw::rewrite_element_at_key_or_keys);
  def_rewrite(misc, "rewrite_bind_value", &rw::rewrite_bind_value);
  misc.def(
      "rewrite_bound_feature_definitions",
      [](py::object local_features, py::object strict_mode) {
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
  table.attr("TEMPLATE_VALUES_CLAUSE") = rw::kTemplateValuesClause;
  table.attr("TEMPLATE_BIGQUERY_UNNEST") = rw::kTemplateBigqueryUnnest;
  table.attr("TEMPLATE_CAST_ITEM") = rw::kTemplateCastItem;
  table.attr("TEMPLATE_SELECT_QUERY") = rw::kTemplateSelectQuery;
  table.attr("TEMPLATE_ON_CONDITION") = rw::kTemplateOnCondition;
  def_reader(table, "_parse_csv_to_source", "csv_content", &rw::parse_csv_to_source);
  def_reader(table, "_parse_json_to_source", "json_content", &rw::parse_json_to_source);
  table.def("_render_literal_on_condition", [](const std::string &column, py::object value) {
    return rw::render_literal_on_condition(column, from_python(value));
  });
}

}  // namespace tarnwick::py_bindings
