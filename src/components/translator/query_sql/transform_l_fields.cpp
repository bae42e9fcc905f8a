// The inner scope of a TRANSFORM_L: one input per field of the array's rows
// and the transformation's own fields, prepared as a feature set of its own
// (typed and rendered like a query's features); and the classification of
// its selected fields by their relation to aggregates, which travels with
// the feature as five name-list parameters.
#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "components/translator/query_sql/transforms.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::query_sql {

using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueMap;

namespace {

// The transformation's fields as a feature set: every feature held by the
// `fields` parameter, under its own name.
LocalFeaturesPtr transformation_fields(const std::string &feature_final, const LocalFeatures &local_features) {
  auto fields = std::make_shared<LocalFeatures>();
  const ExprPtr param = registry::get_feature_param(feature_final, "fields", local_features);
  for (const ExprPtr &e : param->get_inner_exprs(&local_features)) {
    FeaturePtr f = e->get_value_feature();
    if (f) fields->set(f->name, f);
  }
  return fields;
}

// A feature's direct dependencies: its recorded `dependencies` when it has
// them, else those of its parameters (feature literals not followed).
Names direct_dependencies(const std::string &name, const LocalFeatures &fields) {
  FeaturePtr f = registry::get_feature(name, fields);
  if (f->dependencies) return f->dependencies->keys();
  return compute_direct_dependencies(name, fields, nullptr, false);
}

bool has_aggregate_dependencies(const std::string &name, const LocalFeatures &fields) {
  for (const std::string &dep : direct_dependencies(name, fields))
    if (datamodel::is_aggregate_function(registry::get_feature_function(dep, fields))) return true;
  return false;
}

Names get_direct_dependencies(const Names &names, const LocalFeatures &fields) {
  Names out;
  for (const std::string &name : names)
    for (std::string &dep : direct_dependencies(name, fields)) out.push_back(std::move(dep));
  return shared::deduplicate_preserve_order(out);
}

}  // namespace

ExprPtr transform_l_names_param(const Names &names) {
  shared::ValueList items;
  for (const auto &n : names) items.emplace_back(n);
  return datamodel::Expression::Literal(Value(std::move(items)), shared::DataTypeEnum::ARRAYVARCHAR);
}

LocalFeaturesPtr compute_local_fields_with_inferred_attributes_transform_l(const std::string &feature_final,
                                                                           const LocalFeaturesPtr &local_features) {
  const LocalFeatures &lf = *local_features;
  const std::string function = registry::get_feature_function(feature_final, lf);
  if (function != "TRANSFORM_L")
    throw shared::UserException(codes::kFunctionNotTransformL, "Function for feature_final=" +
                                                                   shared::py_repr_str(feature_final) +
                                                                   " should be TRANSFORM_L, not " + function + ".");
  auto inputs = std::make_shared<LocalFeatures>();
  const auto row_fields =
      array_row_fields(registry::get_feature_param_type(feature_final, "from", lf), "The array of " + feature_final);
  for (const auto &field : row_fields) {
    ValueMap params{{"type", Value(datamodel::Expression::LiteralType(field->field_type))}};
    FeaturePtr input = datamodel::create_feature_or_raise(
        {{"name", Value(field->name)}, {"function", Value("INPUT_TRANSFORM_L")}, {"params", Value(std::move(params))}});
    inputs->set(field->name.empty() ? "UNKNOWN" : field->name, input);
  }
  LocalFeaturesPtr merged = inputs->union_with(*transformation_fields(feature_final, lf));
  LocalFeaturesPtr prepared = merged->clone();
  // The inner scope is written in the query's language.
  if (!prepared->get_language() && lf.get_language()) prepared->set_language(*lf.get_language());
  prepared->set_final_nodes(merged->keys());
  prepared->prepare_query();
  return prepared;
}

datamodel::ExprMap compute_explicit_fields_transform_l(const std::string &feature_final,
                                                       const LocalFeaturesPtr &local_features) {
  const LocalFeatures &lf = *local_features;
  const LocalFeaturesPtr fields = transformation_fields(feature_final, lf);
  const LocalFeaturesPtr lookup = lf.union_with(*fields);
  // The clauses are read from the TRANSFORM_L itself: a field may bear its name.
  const auto select = registry::get_feature_param(feature_final, "select", lf)->get_inner_exprs(&lf);
  const auto aliases = registry::get_feature_param(feature_final, "select_alias", lf)->get_inner_exprs(&lf);
  Names selected;
  for (size_t i = 0; i < std::min(select.size(), aliases.size()); ++i) {
    const Value alias = aliases[i]->get_value();
    const bool has_alias = !aliases[i]->is_empty() && !alias.is_null() && !(alias.is_string() && alias.as_string().empty());
    selected.push_back(has_alias ? aliases[i]->get_value_str() : select[i]->get_value_str());
  }
  datamodel::ExprMap out;
  if (selected.empty()) return out;

  // Selected inputs are found among the fields when inference calls (the
  // fields then list every input); the query's own set answers otherwise.
  Names plain, over_aggregates, aggregates;
  for (const std::string &name : selected) {
    (has_aggregate_dependencies(name, *lookup) ? over_aggregates : plain).push_back(name);
    if (datamodel::is_aggregate_function(registry::get_feature_function(name, *lookup))) aggregates.push_back(name);
  }
  Names having_and_order_by = plain;
  having_and_order_by.insert(having_and_order_by.end(), over_aggregates.begin(), over_aggregates.end());
  out.set("explicit_fields_for_select", transform_l_names_param({}));
  out.set("explicit_fields_for_where_and_groupby", transform_l_names_param(plain));
  out.set("explicit_fields_for_having_and_orderby", transform_l_names_param(having_and_order_by));
  out.set("fields_for_aggregates", transform_l_names_param(aggregates));
  out.set("fields_for_direct_dependencies_of_aggregates",
          transform_l_names_param(get_direct_dependencies(aggregates, *lookup)));
  return out;
}

}  // namespace tarnwick::translator::query_sql
