// ARRAY_MERGE_JOIN layers: the arrays of records held by one row merged
// into one array of records, the elements of every later array left-joined
// to those of the first on the row keys and the join fields.
//
// Written for DuckDB only (struct literals, LIST, lateral unnest). The
// first array is expanded with a LEFT JOIN and its ordinality, so that a
// row whose first array is empty or NULL is kept (merged value [] or NULL)
// and the merged elements keep the first array's order.
#include <algorithm>
#include <cctype>
#include <set>

#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/query_sql/row_layers.h"
#include "datamodel/error_codes.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using datamodel::ExprPtr;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// Element columns of `joined` are named by position (field_0, ...), so that
// a record field can share its name with a key or a carried feature. Each
// row of the previous layer is merged on its own: the rows are numbered once
// (materialised, so that every scan sees the same numbers) and the arrays
// are joined and regrouped by that number, never by the values of the keys,
// which two rows may share.
const char *const kArrayMergeJoinDuckdb = R"j(
{{ cte_prefix }}{{ layer }} AS (
WITH
numbered AS MATERIALIZED (
SELECT *, ROW_NUMBER() OVER () AS {{ row_id }}
FROM {{ cte_prefix }}{{ layer-1 }}
),
{% for array_info in arrays_info %}
unnested_{{ loop.index0 }} AS (
SELECT
{{ row_id }},
{% if loop.first %}
{% for key in features_key %}{{ wi(key) }}, {% endfor %}
{% for feature in features_non_affected_filtered %}{{ wi(feature) }}, {% endfor %}
{% for arr in arrays_info %}{{ wi(arr.name) }}, {% endfor %}
{% endif %}
t.element AS {{ array_info.unnested_alias }}, t.position AS {{ array_info.position_alias }}
FROM numbered
LEFT JOIN UNNEST({{ wi(array_info.name) }}) WITH ORDINALITY AS t(element, position) ON TRUE
){{ ',' if not loop.last else '' }}
{% endfor %},
joined AS (
SELECT
{{ arrays_info[0].alias }}.{{ row_id }} AS {{ row_id }},
{% for array_info in arrays_info %}{{ array_info.alias }}.{{ array_info.position_alias }} AS {{ array_info.position_alias }},
{% endfor %}
{% for field in output_fields %}{{ field.alias }}.{{ field.unnested_alias }}.{{ wi(field.name) }} AS field_{{ loop.index0 }},
{% endfor %}
{% for key in features_key %}{{ arrays_info[0].alias }}.{{ wi(key) }} AS {{ wi(key) }}, {% endfor %}
{% for feature in features_non_affected_filtered %}{{ arrays_info[0].alias }}.{{ wi(feature) }} AS {{ wi(feature) }}, {% endfor %}
{% for arr in arrays_info %}{{ arrays_info[0].alias }}.{{ wi(arr.name) }} AS {{ wi(arr.name) }}{{ ', ' if not loop.last }}{% endfor %}
FROM unnested_0 {{ arrays_info[0].alias }}
{% for array_info in arrays_info[1:] %}
LEFT JOIN unnested_{{ loop.index }} {{ array_info.alias }}
ON {{ arrays_info[0].alias }}.{{ row_id }} = {{ array_info.alias }}.{{ row_id }} AND {{ array_info.alias }}.{{ array_info.position_alias }} IS NOT NULL
{% for join in array_info.joins %} AND {{ arrays_info[0].alias }}.{{ arrays_info[0].unnested_alias }}.{{ wi(join.first) }} = {{ array_info.alias }}.{{ array_info.unnested_alias }}.{{ wi(join.this) }}{% endfor %}
{% endfor %}
),
reaggregated AS (
SELECT
{% for key in features_key %}ANY_VALUE({{ wi(key) }}) AS {{ wi(key) }}, {% endfor %}
{% for feature in features_non_affected_filtered %}ANY_VALUE({{ wi(feature) }}) AS {{ wi(feature) }}, {% endfor %}
{% for arr in arrays_info %}ANY_VALUE({{ wi(arr.name) }}) AS {{ wi(arr.name) }}, {% endfor %}
CASE WHEN ANY_VALUE({{ wi(arrays_info[0].name) }}) IS NULL THEN NULL ELSE COALESCE(
LIST({
{% for field in output_fields %}
{{ field.key }}: field_{{ loop.index0 }}{{ ',' if not loop.last else '' }}
{% endfor %}
} ORDER BY {% for array_info in arrays_info %}{{ array_info.position_alias }}{{ ', ' if not loop.last }}{% endfor %}) FILTER (WHERE {{ arrays_info[0].position_alias }} IS NOT NULL), []) END AS {{ wi(feature_final) }}
FROM joined
GROUP BY {{ row_id }}
)
SELECT
{% for key in features_key %}{{ wi(key) }}, {% endfor %}
{% for feature in features_non_affected_filtered %}{{ wi(feature) }}, {% endfor %}
{% for arr in arrays_info %}{{ wi(arr.name) }}, {% endfor %}
{{ wi(feature_final) }}
FROM reaggregated
){{- ', \n' if layer!=last_layer else '' -}}
)j";

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool has(const Names &items, const std::string &x) { return std::find(items.begin(), items.end(), x) != items.end(); }

std::string strip(const char *text) {
  std::string s(text);
  const auto first = s.find_first_not_of(" \t\n");
  const auto last = s.find_last_not_of(" \t\n");
  return s.substr(first, last - first + 1);
}

Value names_value(const Names &names) {
  ValueList out;
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

std::string value_text(const ExprPtr &e) {
  const Value v = e->get_value();
  return v.is_string() ? v.as_string() : e->get_value_identifier();
}

}  // namespace

std::string query_array_merge_join(const std::string &feature_final, const JinjaParams &params,
                                   const datamodel::LocalFeaturesPtr &local_features,
                                   const Names &features_non_affected, LanguageEnum language) {
  if (language != LanguageEnum::DUCKDB)
    throw shared::UserException(datamodel::codes::kFunctionNotSupportedInDialect,
                                "Function ARRAY_MERGE_JOIN_FN is not supported in " +
                                    std::string(shared::enum_name(language)));
  const datamodel::LocalFeatures &lf = *local_features;
  const auto expressions = registry::get_feature_param(feature_final, "expressions", lf)->get_inner_exprs(&lf);
  const auto joined = registry::get_feature_param(feature_final, "joined", lf)->get_inner_exprs(&lf);
  const auto keys = registry::get_feature_param(feature_final, "feature_keys", lf)->get_inner_exprs(&lf);

  Names join_field_names, features_key, array_names;
  for (const auto &j : joined) {
    const std::string name = lower(value_text(j));
    if (!has(join_field_names, name)) join_field_names.push_back(name);
  }
  for (const auto &k : keys) features_key.push_back(value_text(k));

  const auto wi = datamodel::wi_sql_factory(language);
  ValueList arrays_info, output_fields;
  std::string first_alias, first_unnested;
  std::vector<std::string> first_join_fields(join_field_names.size());
  for (size_t i = 0; i < expressions.size(); ++i) {
    const std::string name = value_text(expressions[i]);
    array_names.push_back(name);
    datamodel::TypePtr type = registry::get_expr_type(expressions[i], lf);
    if (!type || !type->is_array_of_rows())
      throw shared::UserException(codes::kArrayMergeJoinNotArrayOfRows,
                                  "ARRAY_MERGE_JOIN_FN merges arrays of records, not " + shared::py_repr_str(name) +
                                      " of type " + (type ? type->str() : std::string("None")) + ".");
    const auto &fields = type->get_array_inner_type()->get_row_inner_type();
    const std::string alias = "u" + std::to_string(i);
    const std::string unnested = "array_" + std::to_string(i) + "_unnested";
    // Each join field as this array's records spell it (compared ignoring case).
    Names spelled(join_field_names.size());
    for (const auto &f : fields) {
      const std::string l = lower(f->name);
      for (size_t j = 0; j < join_field_names.size(); ++j)
        if (join_field_names[j] == l && spelled[j].empty()) spelled[j] = f->name;
    }
    for (size_t j = 0; j < join_field_names.size(); ++j)
      if (spelled[j].empty())
        throw shared::UserException(codes::kArrayMergeJoinFieldMissing,
                                    "The records of " + shared::py_repr_str(name) + " have no join field " +
                                        shared::py_repr_str(join_field_names[j]) + ".");
    ValueList joins;
    if (i == 0) first_join_fields = spelled;
    for (size_t j = 0; j < join_field_names.size(); ++j) {
      ValueMap pair;
      pair.set("first", Value(first_join_fields[j]));
      pair.set("this", Value(spelled[j]));
      joins.emplace_back(std::move(pair));
    }
    // The merged records: every field of the first array, then the fields of
    // the later arrays that are not join fields.
    for (const auto &f : fields) {
      if (i > 0 && has(join_field_names, lower(f->name))) continue;
      ValueMap out;
      out.set("name", Value(f->name));
      // Keyed as the record type spells its fields (in lower case).
      out.set("key", Value(datamodel::sql_literal_string(shared::unicode::lower(f->name), language)));
      out.set("alias", Value(alias));
      out.set("unnested_alias", Value(unnested));
      output_fields.emplace_back(std::move(out));
    }
    ValueMap info;
    info.set("name", Value(name));
    info.set("alias", Value(alias));
    info.set("unnested_alias", Value(unnested));
    info.set("position_alias", Value("array_" + std::to_string(i) + "_position"));
    info.set("joins", Value(std::move(joins)));
    arrays_info.emplace_back(std::move(info));
  }
  if (arrays_info.empty())
    throw shared::UserException(codes::kArrayMergeJoinNotArrayOfRows, "ARRAY_MERGE_JOIN_FN needs at least one array.");

  Names carried;
  for (const auto &n : features_non_affected)
    if (!has(features_key, n) && !has(array_names, n) && !has(carried, n)) carried.push_back(n);

  static const shared::TemplateCompiled kTemplate(strip(kArrayMergeJoinDuckdb));
  ValueMap writer_values;
  writer_values.set("feature_final", Value(feature_final));
  writer_values.set("row_id", Value("\"__row_of_merge\""));
  writer_values.set("features_non_affected_filtered", names_value(carried));
  writer_values.set("arrays_info", Value(std::move(arrays_info)));
  writer_values.set("join_field_names", names_value(join_field_names));
  writer_values.set("features_key", names_value(features_key));
  writer_values.set("output_fields", Value(std::move(output_fields)));
  ValueMap values = writer_values;
  for (const auto &[k, v] : params.merged()) values.set(k, v);
  return kTemplate.render(values);
}

}  // namespace tarnwick::translator::query_sql
