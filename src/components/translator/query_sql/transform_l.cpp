// The TRANSFORM_L layer: the lambda form of TRANSFORM. Its inner query is
// translated by the ordinary pipeline with the option "transform_a" (whose
// layers work on the array column `intermediary_array` and end with the
// array form of the final SELECT), and that SQL is embedded in one table
// expression: `source_transform` names the array of the previous layer,
// `transform_queries` holds the nested statement, and the layer selects its
// `feature_transformed` under the feature's name.
#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/fetch.h"
#include "components/translator/query_sql/transforms.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using shared::ApplicationException;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

const char *const kLayer = R"j(
{{ cte_prefix }}{{ layer }} AS (
WITH
source_transform AS (
    SELECT
        {% for feature in features_non_affected %}{{ '\n\t' }}{{ wi(feature) }}, {% endfor %}
        {{ wi(feature_from) }} as intermediary_array
    FROM {{ cte_prefix }}{{ layer-1 }}
),
transform_queries AS (
    {{ indent(external_sql, 2) }}
)
SELECT
    {% for feature in features_non_affected %}{{ '\n\t' }}{{ wi(feature) }} AS {{ wi(feature) }}, {% endfor %}
    feature_transformed AS {{ wi(feature_final) }}
FROM transform_queries
){{- ', \n' if layer!=last_layer else '' -}})j";

// The feature's parameters that are clauses of a SELECT record. The others
// (the inputs, the fields and the explicit-field lists) stay on the feature.
std::shared_ptr<datamodel::QueryAttributes> clauses_of(const datamodel::Feature &feature) {
  ValueMap fields;
  for (const auto &spec : datamodel::QueryAttributes::field_specs())
    if (const ExprPtr *e = feature.params.find(spec.name)) fields.set(spec.name, Value(*e));
  return datamodel::QueryAttributes::create(fields);
}

}  // namespace

std::string query_transform_l(const std::string &feature_final, const JinjaParams &jinja_params,
                              const LocalFeaturesPtr &local_features, const std::optional<Names> &features_non_affected,
                              const std::optional<LanguageEnum> &language) {
  if (!language) throw ApplicationException(codes::kTransformLanguageNotSet, "language should not be None.");
  if (!features_non_affected)
    throw ApplicationException(codes::kFeaturesNonAffectedNotSet, "features_non_affected should not be None.");
  const datamodel::LocalFeatures &lf = *local_features;
  const std::string feature_from = registry::get_feature_param(feature_final, "from", lf)->get_value_str();
  const LocalFeaturesPtr local_fields = compute_local_fields_with_inferred_attributes_transform_l(feature_final, local_features);
  const auto query_attributes = clauses_of(*registry::get_feature(feature_final, lf));

  // An empty SELECT list is refused whether it is written as nothing or as
  // a list without items.
  if (query_attributes->select->is_empty() || query_attributes->select->get_inner_exprs(&lf).empty())
    throw shared::UserException(codes::kTransformLSelectEmpty,
                                "The TRANSFORM_L function requires at least one field to be selected.");
  if (query_attributes->order_by->is_not_empty() && query_attributes->order_by_asc_desc->is_not_empty() &&
      query_attributes->order_by_nulls->is_not_empty()) {
    const size_t keys = query_attributes->order_by->get_inner_exprs(&lf).size();
    const size_t directions = query_attributes->order_by_asc_desc->get_inner_exprs(&lf).size();
    const size_t nulls = query_attributes->order_by_nulls->get_inner_exprs(&lf).size();
    if (keys != directions && keys != nulls)
      throw ApplicationException(codes::kOrderByAndOrderByAscDescMismatch,
                                 "The number of elements in order_by and order_by_asc_desc should be the same.");
  }

  const std::string external_sql =
      fetch_sql_query(query_attributes, local_fields->clone(), *features_non_affected, *language,
                      Names{kOptionTransformA}, false, std::string("transform"))
          .query;

  static const shared::TemplateCompiled kTemplate(kLayer);
  ValueList carried;
  for (const auto &n : *features_non_affected) carried.emplace_back(n);
  return kTemplate.render(jinja_params.merged({{"external_sql", Value(external_sql)},
                                               {"features_non_affected", Value(std::move(carried))},
                                               {"feature_final", Value(feature_final)},
                                               {"feature_from", Value(feature_from)}}));
}

}  // namespace tarnwick::translator::query_sql
