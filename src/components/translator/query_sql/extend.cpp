// EXTEND layers: a ROW feature, or every ROW of an ARRAY of ROWs, extended
// with computed fields. The writer does not compile the added features
// itself: an "overwrite" query exposes the carried features and the base
// fields as columns, a small feature set reads them as inputs, and the
// translation pipeline writes the nested query that computes the added
// features. The layer packs the nested query's columns back into one row
// (or regroups them into one array per source row).
//
// Column names across the nested query: its final SELECT names every
// column wi(x), so the layer reads carried, base and added features as
// wi(x) (the hashed form is only for names written and read in one text).
//
// Arrays are expanded with a LEFT JOIN and the element's ordinality, so a
// row whose array is empty or NULL is kept: ORDINALITY_NUMBER_XXX is 0 for
// an empty array and NULL for a NULL one, and the regrouped value is [] or
// NULL accordingly; real elements (ordinality >= 1) keep their order.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "components/translator/fetch.h"
#include "components/translator/functions/shared/template_globals.h"
#include "components/translator/query_sql/row_layers.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using datamodel::ExprPtr;
using datamodel::LocalFeatures;
using datamodel::LocalFeaturesPtr;
using datamodel::TypePtr;
using shared::LanguageEnum;
using shared::UserException;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// The SQL texts below spell these two column names out as literals, so a change here must be made
// in each text as well. The constants go into the internal list of an array layer, which declares
// both columns to the nested query and has them selected again.
const char *const kUniqueId = "UNIQUE_ID_XXX";
const char *const kOrdinality = "ORDINALITY_NUMBER_XXX";

// --- overwrite queries -------------------------------------------------

const char *const kOverwriteRow = R"j(
SELECT
{% for feature in features_non_affected %}previous_layer.{{ wi(feature) }}, {% endfor %}
{% for feature, field in zip(fields_base_features, fields_base_fields) %}
previous_layer.{{ wi(base) }}.{{ wi(field) }} AS {{ wi(feature) }}{{ ',' if not loop.last }}
{% endfor %}
FROM {{ cte_prefix }}{{ layer-1 }} AS previous_layer
)j";

// Common head of the three array texts, joined to the rest by literal concatenation. It stops
// after a trailing comma, so the text that follows must go on with the base fields and the FROM.
// The row number is taken in base2, before the expansion, so all elements of one source row share
// it. Traced for the ordinality: an array of two elements gives 1 and 2; an empty array meets no
// element, the joined ordinality is NULL and COALESCE makes it 0; a NULL array takes the first
// branch and stays NULL.
#define TW_EXTEND_BASE2                                                                         \
  "WITH\n"                                                                                      \
  "base2 AS (\n"                                                                                \
  "SELECT\n"                                                                                    \
  "ROW_NUMBER() OVER () AS {{ wi('UNIQUE_ID_XXX') }},\n"                                       \
  "{% for feature in features_non_affected %}{{ wi(feature) }}, {% endfor %}\n"                \
  "{{ wi(base) }}\n"                                                                            \
  "FROM {{ cte_prefix }}{{ layer-1 }}\n"                                                        \
  ")\n"                                                                                         \
  "SELECT\n"                                                                                    \
  "base2.{{ wi('UNIQUE_ID_XXX') }},\n"                                                         \
  "CASE WHEN base2.{{ wi(base) }} IS NULL THEN NULL ELSE COALESCE({{ ordinality }}, 0) END AS " \
  "{{ wi('ORDINALITY_NUMBER_XXX') }},\n"                                                        \
  "{% for feature in features_non_affected %}base2.{{ wi(feature) }}, {% endfor %}\n"

// Each element arrives here as one record column, t.element, and its fields are read from it by
// name. The alias list therefore has just two entries whatever the number of fields.
const char *const kOverwriteArrayDefault = "\n" TW_EXTEND_BASE2 R"j(
{% for field, feature in zip(fields_base_fields, fields_base_features) %}t.element.{{ wi(field) }} AS {{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %}
FROM base2
LEFT JOIN UNNEST(base2.{{ wi(base) }}) WITH ORDINALITY AS t(element, ordinality_num) ON TRUE
)j";

// Trino's UNNEST spreads an array of rows into one column per field. The alias list must then name
// every field of the record in its declared order, with the ordinality last; a field left out or
// moved would shift the names onto the wrong columns.
const char *const kOverwriteArrayTrino = "\n" TW_EXTEND_BASE2 R"j(
{% for field, feature in zip(fields_base_fields, fields_base_features) %}t.{{ wi(field) }} AS {{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %}
FROM base2
LEFT JOIN UNNEST(base2.{{ wi(base) }}) WITH ORDINALITY AS t({% for field in fields_base_fields %}{{ wi(field) }}, {% endfor %}ordinality_num) ON TRUE
)j";

// BigQuery gives an offset that starts at 0 instead of an ordinality. The caller passes
// item_offset + 1 as the ordinality expression, so the first element gets 1 and 0 remains free to
// mark an empty array.
const char *const kOverwriteArrayBigquery = "\n" TW_EXTEND_BASE2 R"j(
{% for field, feature in zip(fields_base_fields, fields_base_features) %}items.{{ wi(field) }} AS {{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %}
FROM base2
LEFT JOIN UNNEST(base2.{{ wi(base) }}) AS items WITH OFFSET AS item_offset
)j";

#undef TW_EXTEND_BASE2

// --- final texts --------------------------------------------------------

const char *const kFinalRow = R"j(
{{ cte_prefix }}{{ layer }} AS (
WITH
base_other_key AS (
{{ indent(external_sql, 1) }}
)
SELECT
{% for feature in features_non_affected %}{{ '\n\t' }}{{ wi(feature) }} AS {{ wi(feature) }}, {% endfor %}
CAST(
{{ 'STRUCT' if language == LanguageEnum.BIGQUERY else 'ROW' }}(
{% for feature in features_external %}{{ '\n\t' }}{{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %}
) AS {{ feature_final_type_sql }}
) AS {{ wi(feature_final) }}
FROM base_other_key
){{- ', \n' if layer!=last_layer else '' -}}
)j";

// One array per source row, its real elements in ordinality order; no
// ordinality at all means a NULL array, only 0 an empty one.
const char *const kFinalArray = R"j(
{{ cte_prefix }}{{ layer }} AS (
WITH
base_other_key AS (
{{ indent(external_sql, 1) }}
)
SELECT
{{ wi('UNIQUE_ID_XXX') }},
{% for feature in features_non_affected %}{{ '\n\t' }}ANY_VALUE({{ wi(feature) }}) AS {{ wi(feature) }}, {% endfor %}
CASE WHEN COUNT({{ wi('ORDINALITY_NUMBER_XXX') }}) = 0 THEN NULL ELSE COALESCE(
CAST(
{% if language == LanguageEnum.BIGQUERY %}ARRAY_AGG(
IF({{ wi('ORDINALITY_NUMBER_XXX') }} > 0, STRUCT({% for feature in features_external %}{{ '\n\t' }}{{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %}), NULL)
IGNORE NULLS ORDER BY {{ wi('ORDINALITY_NUMBER_XXX') }}
){% else %}ARRAY_AGG(
ROW({% for feature in features_external %}{{ '\n\t' }}{{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %})
ORDER BY {{ wi('ORDINALITY_NUMBER_XXX') }}
) FILTER (WHERE {{ wi('ORDINALITY_NUMBER_XXX') }} > 0){% endif %}
AS {{ feature_final_type_sql }}
),
CAST({{ empty_array }} AS {{ feature_final_type_sql }})
) END
AS {{ wi(feature_final) }}
FROM base_other_key
GROUP BY {{ wi('UNIQUE_ID_XXX') }}
){{- ', \n' if layer!=last_layer else '' -}}
)j";

// The literal has no element type of its own, which is why the final texts wrap it in a CAST to
// the type of the finished feature.
const char *empty_array_text(LanguageEnum language) { return language == LanguageEnum::TRINO ? "ARRAY[]" : "[]"; }

// One translator for the whole process. Both the setter and translate_nested take the mutex before
// they touch the function object, since copying it while another thread assigns it would be a data
// race.
struct NestedTranslatorSlot {
  std::mutex mutex;
  NestedTranslator translator;
};
// A function-local static is built on first use, and that is thread-safe in C++, so a translator
// can be installed even during static initialisation of another source file.
NestedTranslatorSlot &nested_slot() {
  static NestedTranslatorSlot slot;
  return slot;
}

// Exact, case-sensitive match by linear scan. Callers that need to ignore case pass both sides
// through upper first.
bool has(const Names &items, const std::string &x) { return std::find(items.begin(), items.end(), x) != items.end(); }

// Works byte by byte. The cast to unsigned char is required because std::toupper is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Value names_value(const Names &names) {
  ValueList out;
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

// Keeps the order of the parts and any repeated names. Where a name may be listed only once, as in
// a select list, the caller removes duplicates afterwards.
Names concat(std::initializer_list<const Names *> parts) {
  Names out;
  for (const Names *p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

std::string text_of(const Value &v) { return v.is_string() ? v.as_string() : shared::py_str(v); }

// Values that are not strings are turned into text rather than dropped, so the result has one
// entry per inner value and can be paired by index with another list.
Names inner_texts(const ExprPtr &e, const LocalFeatures &lf) {
  Names out;
  for (const Value &v : e->get_inner_values(&lf)) out.push_back(text_of(v));
  return out;
}

// Callers do not count on the starting names being in the result: they put those in their own list
// first and append what comes back.
Names upstream(const Names &names, LocalFeatures &lf) {
  return get_upstream_dependencies(names, lf, nullptr, false);
}

// Gives an empty set when the context holds no feature set, so callers can call union_with on the
// result without a null check.
LocalFeaturesPtr request_base_set() {
  if (auto base = shared::get_local_features_base().object_as<LocalFeatures>()) return base;
  return std::make_shared<LocalFeatures>();
}

// Collects the features carried by the layer's own catalog param, keyed by their names. Catalog
// items that hold no feature are skipped silently.
LocalFeaturesPtr catalog_set(const std::string &feature_final, const LocalFeatures &lf) {
  auto out = std::make_shared<LocalFeatures>();
  const ExprPtr catalog = registry::get_feature_param(feature_final, "catalog", lf);
  for (const auto &item : catalog->get_inner_exprs(&lf))
    if (datamodel::FeaturePtr f = item->get_value_feature()) out->set(f->name, f);
  return out;
}

// Declares a name as a plain typed INPUT, with no expression behind it. The nested query then
// reads it as a column of the overwrite query instead of computing it from the feature's real
// definition.
datamodel::FeaturePtr input_feature(const std::string &name, TypePtr type) {
  ValueMap params;
  params.set("type", Value(datamodel::Expression::LiteralType(std::move(type))));
  ValueMap fields;
  fields.set("name", Value(name));
  fields.set("function", Value("INPUT"));
  fields.set("params", Value(std::move(params)));
  return datamodel::create_feature_or_raise(fields);
}

// The texts are constant: each is compiled once per process.
const shared::TemplateCompiled &compiled_text(const std::string &text) {
  // The key is the whole text and entries are not erased, so pass the constant template here and
  // not a rendered query, or the map would grow with every request.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<shared::TemplateCompiled>> cache;
  // Held while compiling too, so two threads asking for the same new text do not compile it twice.
  // It is released on return, and callers render without it.
  std::lock_guard lock(mutex);
  auto &slot = cache[text];
  // The slot is empty for a new text, and also after a compilation that threw, in which case the
  // next call tries again. As the map owns the template through a pointer, the returned reference
  // stays valid when other texts are added.
  if (!slot) slot = std::make_unique<shared::TemplateCompiled>(text);
  return *slot;
}

// What query_extend works out once and both forms read. base_fields and base_features run in
// parallel: entry i of the first is a field as the record spells it, entry i of the second the
// column name it has in the nested query. With fields id and amount and a binding of id to
// CUSTOMER_ID they are {id, amount} and {CUSTOMER_ID, AMOUNT}. The internal list is empty unless
// the base is an array.
struct ExternalParams {
  Names features_non_affected;
  std::string base;
  Names base_fields;
  Names base_features;
  Names added;
  Names internal;
};

// Values that both forms hand to their final text. The order of features_external matters: the
// packed row is cast to the final type by position, and compute_extend_output_type also puts the
// base fields first and the added ones after them.
ValueMap final_values(const JinjaParams &params, const std::string &feature_final, const ExternalParams &ep,
                      const LocalFeatures &lf, LanguageEnum language) {
  ValueMap extra;
  extra.set("features_non_affected", names_value(ep.features_non_affected));
  extra.set("features_external", names_value(concat({&ep.base_features, &ep.added})));
  extra.set("feature_final", Value(feature_final));
  extra.set("feature_final_type_sql", Value(registry::get_feature_type(feature_final, lf)->serialize(language)));
  extra.set("empty_array", Value(empty_array_text(language)));
  return extra;
}

// Works in three steps: render the overwrite query over the previous layer, have the added
// features translated as a nested query that reads its columns, then place that nested SQL in the
// final text, which packs or regroups the columns. The features argument must list the columns the
// overwrite query selects, because it becomes the binding's declaration of them.
std::string query_extend_without_aggregation(const std::string &feature_final, const LocalFeaturesPtr &lf,
                                             const JinjaParams &params, LanguageEnum language, ExternalParams &ep,
                                             const std::vector<datamodel::RowFieldPtr> &base_fields,
                                             const Names &features, const std::string &mode) {
  LocalFeaturesPtr catalog = catalog_set(feature_final, *lf);

  // A carried name that is also a base feature is one column, the base
  // field's value, as the nested set types it.
  Names carried_only;
  // For carried names {CUSTOMER_ID, REGION} and base features {CUSTOMER_ID, AMOUNT} this leaves
  // {REGION}, so the overwrite query does not select CUSTOMER_ID twice. Only that query uses the
  // shortened list: ep.features_non_affected stays whole, and the final text still outputs
  // CUSTOMER_ID as a column of the layer.
  for (const auto &name : ep.features_non_affected)
    if (!has(ep.base_features, name)) carried_only.push_back(name);
  ValueMap overwrite_values;
  overwrite_values.set("features_non_affected", names_value(carried_only));
  overwrite_values.set("base", Value(ep.base));
  overwrite_values.set("fields_base_fields", names_value(ep.base_fields));
  overwrite_values.set("fields_base_features", names_value(ep.base_features));
  overwrite_values.set("fields_added", names_value(ep.added));
  // Inserted into the text as an SQL expression, not as a name. The aliases in it,
  // t.ordinality_num and item_offset, must match those in the UNNEST clauses above. The row text
  // does not read it.
  overwrite_values.set("ordinality", Value(language == LanguageEnum::BIGQUERY ? "item_offset + 1" : "t.ordinality_num"));
  // The overwrite text sees these four params and nothing else from the layer. A template change
  // that uses a further one, such as the language, has to add its key here.
  for (const char *key : {"layer", "cte_prefix", "wi", "zip"})
    if (const Value *v = params.find(key)) overwrite_values.set(key, *v);
  const std::string overwrite =
      compiled_text(get_template_extend("features_overwrite", mode, language)).render(overwrite_values);

  // The set that stands in for the previous layer: one SQL binding that supplies the columns, and
  // an INPUT for each of them that gives its type.
  auto nested = std::make_shared<LocalFeatures>();
  {
    ValueMap p;
    p.set("query", Value(datamodel::Expression::Literal(Value(overwrite), shared::DataTypeEnum::QUERY)));
    // Duplicates are removed because a carried feature and a base feature may share a name, while
    // the overwrite query has a single column for it.
    p.set("features", Value(datamodel::Expression::IdentifierList(shared::deduplicate_preserve_order(features))));
    ValueMap fields;
    fields.set("name", Value("SQL_OVERWRITE"));
    fields.set("function", Value("BIND_SQL"));
    fields.set("params", Value(std::move(p)));
    nested->set("SQL_OVERWRITE", datamodel::create_feature_or_raise(fields));
  }
  // The carried features go in before the base features. For a name found in both, the later entry
  // gives it the type of the base field, which matches the column the overwrite query selects.
  for (const auto &name : ep.features_non_affected)
    nested->set(name, input_feature(name, registry::get_feature_type(name, *lf)));
  // Both bookkeeping columns are whole numbers, a row number and an element position, so one type
  // serves them. For a row base the list is empty and nothing is declared.
  for (const auto &name : ep.internal) nested->set(name, input_feature(name, datamodel::scalar("BIGINT")));
  for (size_t i = 0; i < ep.base_features.size() && i < base_fields.size(); ++i)
    nested->set(ep.base_features[i], input_feature(ep.base_features[i], base_fields[i]->field_type));

  // Besides the added features, the nested query must return every column the final text reads,
  // including the row number it groups by and the position it orders by.
  const Names final_nodes =
      shared::deduplicate_preserve_order(concat({&ep.internal, &ep.features_non_affected, &ep.base_features, &ep.added}));
  // Names whose values come from the overwrite query. The dependency walk uses them to leave out
  // bindings of the request that supply the same names, which would otherwise compete with the
  // previous layer's values.
  const Names with_internal_bindings = concat({&ep.internal, &ep.features_non_affected, &ep.base_features});

  LocalFeaturesPtr lookup = request_base_set()->union_with(*catalog);
  auto dependencies = std::make_shared<LocalFeatures>();
  for (const auto &added : ep.added)
    dependencies->update(*get_local_features_dependencies_extend(added, *lookup, with_internal_bindings));

  auto qa = datamodel::QueryAttributes::create();
  qa->select = datamodel::Expression::IdentifierList(final_nodes);
  const std::string external_sql =
      translate_nested(qa, dependencies->union_with(*nested)->clone(), language, "extend_without_aggregation");

  ValueMap extra = final_values(params, feature_final, ep, *lf, language);
  extra.set("external_sql", Value(external_sql));
  return compiled_text(get_template_extend("final", mode, language)).render(params.merged(extra));
}

}  // namespace

namespace {

// Aggregated form. The nested query aggregates over the request's data and
// selects the bound features and the added features; the result row takes
// its base fields from the previous layer's base row and its added fields
// from the aggregation, joined on the binding pairs (a LEFT JOIN: a row
// without a match keeps its values, the added fields NULL).
const char *const kFinalRowWithAggregation = R"j(
{{ cte_prefix }}{{ layer }} AS (
WITH
base_aggregation AS (
{{ indent(aggregation_query, 1) }}
)
SELECT
{% for feature in features_non_affected %}{{ '\n\t' }}previous_layer.{{ wi(feature) }}, {% endfor %}
CAST({{ 'STRUCT' if language == LanguageEnum.BIGQUERY else 'ROW' }}({% for field in base_fields %}{{ '\n\t' }}previous_layer.{{ wi(base_feature_name) }}.{{ wi(field) }},{% endfor %}{% for feature in features_added %}{{ '\n\t' }}base_aggregation.{{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %}) AS {{ feature_final_type_sql }}) AS {{ wi(feature_final) }}
FROM {{ cte_prefix }}{{ layer-1 }} AS previous_layer
LEFT JOIN base_aggregation ON {% for field, feature in binding_field_to_feature %}previous_layer.{{ wi(base_feature_name) }}.{{ wi(field) }} = base_aggregation.{{ wi(feature) }}{{ ' AND ' if not loop.last }}{% endfor %}{% if not binding_field_to_feature %}TRUE{% endif %}
){{- ', \n' if layer!=last_layer else '' -}}
)j";

// Array base: the array expanded with its ordinality, each element joined
// with the aggregation on the binding pairs, then regrouped per source row.
const char *const kFinalArrayWithAggregation = R"j(
{{ cte_prefix }}{{ layer }} AS (
WITH
base_aggregation AS (
{{ indent(aggregation_query, 1) }}
),
base2 AS (
SELECT
ROW_NUMBER() OVER () AS {{ wi('UNIQUE_ID_XXX') }},
{% for feature in features_non_affected %}{{ wi(feature) }}, {% endfor %}
{{ wi(base_feature_name) }}
FROM {{ cte_prefix }}{{ layer-1 }}
),
expanded AS (
SELECT
base2.{{ wi('UNIQUE_ID_XXX') }},
CASE WHEN base2.{{ wi(base_feature_name) }} IS NULL THEN NULL ELSE COALESCE({{ ordinality }}, 0) END AS {{ wi('ORDINALITY_NUMBER_XXX') }},
{% for feature in features_non_affected %}base2.{{ wi(feature) }}, {% endfor %}
{% for field in base_fields %}{{ element }}{{ wi(field) }} AS element_field_{{ loop.index0 }}{{ ',' if not loop.last }}
{% endfor %}
FROM base2
{{ unnest_clause }}
)
SELECT
expanded.{{ wi('UNIQUE_ID_XXX') }},
{% for feature in features_non_affected %}{{ '\n\t' }}ANY_VALUE(expanded.{{ wi(feature) }}) AS {{ wi(feature) }}, {% endfor %}
CASE WHEN COUNT(expanded.{{ wi('ORDINALITY_NUMBER_XXX') }}) = 0 THEN NULL ELSE COALESCE(
CAST(
{% if language == LanguageEnum.BIGQUERY %}ARRAY_AGG(
IF(expanded.{{ wi('ORDINALITY_NUMBER_XXX') }} > 0, STRUCT({% for field in base_fields %}{{ '\n\t' }}expanded.element_field_{{ loop.index0 }},{% endfor %}{% for feature in features_added %}{{ '\n\t' }}base_aggregation.{{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %}), NULL)
IGNORE NULLS ORDER BY expanded.{{ wi('ORDINALITY_NUMBER_XXX') }}
){% else %}ARRAY_AGG(
ROW({% for field in base_fields %}{{ '\n\t' }}expanded.element_field_{{ loop.index0 }},{% endfor %}{% for feature in features_added %}{{ '\n\t' }}base_aggregation.{{ wi(feature) }}{{ ',' if not loop.last }}{% endfor %})
ORDER BY expanded.{{ wi('ORDINALITY_NUMBER_XXX') }}
) FILTER (WHERE expanded.{{ wi('ORDINALITY_NUMBER_XXX') }} > 0){% endif %}
AS {{ feature_final_type_sql }}
),
CAST({{ empty_array }} AS {{ feature_final_type_sql }})
) END
AS {{ wi(feature_final) }}
FROM expanded
LEFT JOIN base_aggregation ON {% for field, feature in binding_field_to_feature %}expanded.element_field_{{ binding_positions[loop.index0] }} = base_aggregation.{{ wi(feature) }}{{ ' AND ' if not loop.last }}{% endfor %}{% if not binding_field_to_feature %}TRUE{% endif %}
GROUP BY expanded.{{ wi('UNIQUE_ID_XXX') }}
){{- ', \n' if layer!=last_layer else '' -}}
)j";

// How an array base is expanded in each dialect: the join clause, the
// prefix before a field of the element and the element's 1-based position.
struct ArrayExpansion {
  // The three pieces belong together: element and ordinality use the aliases that unnest_clause
  // introduces. The element prefix ends with a dot, since the final text writes the field name
  // straight after it.
  std::string unnest_clause;
  std::string element;
  std::string ordinality;
};

ArrayExpansion array_expansion(LanguageEnum language, const std::string &base, const Names &fields,
                               const datamodel::IdentifierWriter &wi) {
  // base2 is the name of the numbered sub-query in the array text with aggregation, so the two
  // must be renamed together.
  const std::string b = "base2." + wi(base, false);
  if (language == LanguageEnum::TRINO) {
    std::string columns;
    // Every field gets a column alias followed by a comma, and ordinality_num closes the list.
    // Fields id and amount give an alias list of the form t(id, amount, ordinality_num).
    for (const auto &f : fields) columns += wi(f, false) + ", ";
    return {"LEFT JOIN UNNEST(" + b + ") WITH ORDINALITY AS t(" + columns + "ordinality_num) ON TRUE", "t.",
            "t.ordinality_num"};
  }
  // The offset counts from 0, so the third element has offset 2 and position 3, the same position
  // the ordinality of the other dialects gives.
  if (language == LanguageEnum::BIGQUERY)
    return {"LEFT JOIN UNNEST(" + b + ") AS items WITH OFFSET AS item_offset", "items.", "item_offset + 1"};
  return {"LEFT JOIN UNNEST(" + b + ") WITH ORDINALITY AS t(element, ordinality_num) ON TRUE", "t.element.",
          "t.ordinality_num"};
}

// Unlike the plain form, no overwrite query is written: the nested query reads the request's data
// and not the previous layer. The binding pairs are the sole link between the two sides, used as
// the join condition in the final text.
std::string query_extend_with_aggregation(const std::string &feature_final, const LocalFeaturesPtr &lf,
                                          const JinjaParams &params, LanguageEnum language, ExternalParams &ep,
                                          const std::string &mode) {
  const bool array_base = mode == "EXTEND_ARRAY_OF_ROWS";
  LocalFeaturesPtr catalog = catalog_set(feature_final, *lf);

  // Binding pairs as written (field, feature), up to the shorter list.
  const Names fields = inner_texts(registry::get_feature_param(feature_final, "binding_fields", *lf), *lf);
  const Names bound = inner_texts(registry::get_feature_param(feature_final, "binding_features", *lf), *lf);
  ValueList pairs;
  Names bound_features;
  std::vector<int64_t> positions;
  for (size_t i = 0; i < fields.size() && i < bound.size(); ++i) {
    // The base field the pair names (upper-cased names compared).
    auto at = std::find_if(ep.base_fields.begin(), ep.base_fields.end(),
                           [&](const std::string &f) { return upper(f) == upper(fields[i]); });
    // A pair becomes a join condition on a field of the base, so a name without a match stops the
    // translation here instead of yielding SQL that reads a missing field.
    if (at == ep.base_fields.end())
      throw UserException(codes::kExtendBindingFieldNotFound, "Field field=" + shared::py_repr_str(fields[i]) +
                                                    " of the binding is not a field of the base " +
                                                    shared::py_repr_str(ep.base) + ".");
    // The pair takes the base's own spelling of the field, not the binding's. Each pair is kept,
    // so a field bound twice adds two conditions to the join.
    pairs.emplace_back(ValueList{Value(*at), Value(bound[i])});
    // The array text renames element fields by index, so its join needs the position. With base
    // fields id, region and amount, a binding of REGION matches region, stores 1 and is joined as
    // element_field_1.
    positions.push_back(at - ep.base_fields.begin());
    bound_features.push_back(bound[i]);
  }

  // The nested query computes the bound features and the added features
  // from the request's own bindings, so none of them is left out. The
  // features are copies: the nested translation rewrites its set.
  LocalFeaturesPtr lookup = request_base_set()->union_with(*catalog);
  auto dependencies = std::make_shared<LocalFeatures>();
  for (const auto &name : concat({&bound_features, &ep.added}))
    dependencies->update(*get_local_features_dependencies_extend(name, *lookup, Names{}));
  auto nested = std::make_shared<LocalFeatures>();
  for (const auto &[name, feature] : dependencies->items()) nested->set(name, feature->deep_copy());

  auto qa = datamodel::QueryAttributes::create();
  // A feature that is bound twice, or both bound and added, is selected once, which keeps
  // references to base_aggregation columns unambiguous.
  qa->select = datamodel::Expression::IdentifierList(shared::deduplicate_preserve_order(concat({&bound_features, &ep.added})));
  const std::string nested_sql = translate_nested(qa, nested, language, "extend_with_aggregation");
  // The name is written inside an SQL block comment, where a closing mark would end the comment
  // early, so the text for it comes from sql_comment_text and not from the raw name.
  const std::string comment_name = functions::sql_comment_text(feature_final);
  const std::string aggregation_query =
      "/* CORVEX START (" + comment_name + ") */ " + nested_sql + " /* CORVEX END (" + comment_name + ") */";

  const auto wi = datamodel::wi_sql_factory(language);
  const ArrayExpansion expansion = array_expansion(language, ep.base, ep.base_fields, wi);
  ValueList position_values;
  for (int64_t p : positions) position_values.emplace_back(p);

  // One set of values serves both final texts. The row text leaves the positions, the unnest
  // clause, the element prefix and the ordinality unread.
  ValueMap extra = final_values(params, feature_final, ep, *lf, language);
  extra.set("aggregation_query", Value(aggregation_query));
  extra.set("base_feature_name", Value(ep.base));
  extra.set("base_fields", names_value(ep.base_fields));
  extra.set("features_added", names_value(ep.added));
  // With no pairs the final text writes ON TRUE, so each source row or element is joined to every
  // row of the aggregation. The list is moved from here and must not be read afterwards.
  extra.set("binding_field_to_feature", Value(std::move(pairs)));
  extra.set("binding_positions", Value(std::move(position_values)));
  extra.set("unnest_clause", Value(expansion.unnest_clause));
  extra.set("element", Value(expansion.element));
  extra.set("ordinality", Value(expansion.ordinality));
  const std::string template_mode = array_base ? "EXTEND_ARRAY_OF_ROWS_WITH_AGGREGATION" : "EXTEND_ROW_WITH_AGGREGATION";
  return compiled_text(get_template_extend("final", template_mode, language)).render(params.merged(extra));
}

}  // namespace

// Replaces the translator for the whole process, not for one request. An empty function brings
// back the default route through fetch_sql_query.
void set_nested_translator(NestedTranslator translator) {
  auto &slot = nested_slot();
  std::lock_guard lock(slot.mutex);
  slot.translator = std::move(translator);
}

std::string translate_nested(const std::shared_ptr<datamodel::QueryAttributes> &query_attributes,
                             const LocalFeaturesPtr &local_features, LanguageEnum language,
                             const std::string &reference) {
  // The function is copied under the lock and called after its release. A nested query can itself
  // contain an EXTEND layer and come back here on the same thread, and a std::mutex that is still
  // held cannot be locked again. A running call also keeps its own copy if the translator is
  // replaced meanwhile.
  NestedTranslator translator;
  {
    auto &slot = nested_slot();
    std::lock_guard lock(slot.mutex);
    translator = slot.translator;
  }
  if (translator) return translator(query_attributes, local_features, language, reference);
  return fetch_sql_query(query_attributes, local_features, std::nullopt, language, std::nullopt, false, reference).query;
}

// The overwrite step knows only the two plain modes, since the form with aggregation writes no
// such query. Language picks a text just for the array overwrite; the final texts branch on it
// inside. An unknown step, or an unknown mode of a known step, ends in the KeyError.
std::string get_template_extend(const std::string &step, const std::string &mode, LanguageEnum language) {
  if (step == "features_overwrite") {
    if (mode == "EXTEND_ROW") return kOverwriteRow;
    if (mode == "EXTEND_ARRAY_OF_ROWS") {
      if (language == LanguageEnum::TRINO) return kOverwriteArrayTrino;
      if (language == LanguageEnum::BIGQUERY) return kOverwriteArrayBigquery;
      return kOverwriteArrayDefault;
    }
  } else if (step == "final") {
    if (mode == "EXTEND_ROW") return kFinalRow;
    if (mode == "EXTEND_ARRAY_OF_ROWS") return kFinalArray;
    if (mode == "EXTEND_ROW_WITH_AGGREGATION") return kFinalRowWithAggregation;
    if (mode == "EXTEND_ARRAY_OF_ROWS_WITH_AGGREGATION") return kFinalArrayWithAggregation;
  }
  throw shared::KeyError("No EXTEND template for step=" + shared::py_repr_str(step) +
                         " and mode=" + shared::py_repr_str(mode));
}

std::vector<datamodel::RowFieldPtr> extract_base_fields_from_base_row_feature(const std::string &base,
                                                                              const LocalFeatures &local_features) {
  const TypePtr base_type = registry::get_feature_type(base, local_features);
  // Points into the type held by base_type, which lives until the function returns, so the loop
  // below can read it without copying the list first.
  const std::vector<datamodel::RowFieldPtr> *fields = nullptr;
  if (base_type && base_type->is_row()) fields = &base_type->get_row_inner_type();
  else if (base_type && base_type->is_array_of_rows()) fields = &base_type->get_array_inner_type()->get_row_inner_type();
  else
    throw UserException(codes::kExtendBaseTypeError,
                        "Param base base=" + shared::py_repr_str(base) +
                            " with function EXTEND must be of type Row or ArrayOfRows, not " +
                            (base_type ? base_type->repr() : std::string("None")) + ".");
  std::vector<datamodel::RowFieldPtr> out;
  for (size_t i = 0; i < fields->size(); ++i) {
    const auto &f = (*fields)[i];
    // New field objects are made, so the type of the base feature is left as it was when a name is
    // filled in by create_field_name or when the caller appends further fields.
    out.push_back(std::make_shared<datamodel::RowField>(
        datamodel::create_field_name(f->name, static_cast<int64_t>(i)), f->field_type));
  }
  return out;
}

// The output type is the base's fields followed by one field per added feature, wrapped in an
// array when the base is one. The final texts build their rows in this order, so a change to it
// here must be matched in final_values and in the texts with aggregation.
TypePtr compute_extend_output_type(const std::string &feature_final, const LocalFeatures &local_features) {
  const std::string function = registry::get_feature_function(feature_final, local_features);
  if (function != "EXTEND")
    throw UserException(codes::kExtendFunctionError, "Function for feature_final=" + shared::py_repr_str(feature_final) +
                                                         " should be EXTEND, not " + function + ".");
  const std::string base = text_of(registry::get_feature_param(feature_final, "base", local_features)->get_value());
  std::vector<datamodel::RowFieldPtr> fields = extract_base_fields_from_base_row_feature(base, local_features);
  const Names names = inner_texts(registry::get_feature_param(feature_final, "features", local_features), local_features);
  Names as_fields;
  // An entry that is not a string becomes an empty label instead of being dropped, which keeps the
  // labels aligned with the features by index.
  for (const Value &v : registry::get_feature_param(feature_final, "as_fields", local_features)->get_inner_values(&local_features))
    as_fields.push_back(v.is_string() ? v.as_string() : "");

  // Typing the added features needs them as final nodes of a prepared set, and preparing changes
  // the set. The clone takes those changes, so neither the caller's features nor the request's
  // base set are touched.
  LocalFeaturesPtr typing = request_base_set()->union_with(local_features)->clone();
  if (auto language = local_features.get_language()) typing->set_language(*language);
  typing->set_final_nodes(names);
  typing->prepare_query();
  // Each added feature needs its entry in as_fields, even an empty one, as the loop ends with the
  // shorter list.
  for (size_t i = 0; i < names.size() && i < as_fields.size(); ++i) {
    // An empty label falls back to the feature's name: features {TOTAL, RATIO} with labels
    // {"total_amount", ""} give the fields total_amount and RATIO.
    const std::string &label = as_fields[i].empty() ? names[i] : as_fields[i];
    fields.push_back(std::make_shared<datamodel::RowField>(datamodel::create_field_name(label, static_cast<int64_t>(i)),
                                                           registry::get_feature_type(names[i], *typing)));
  }
  const TypePtr base_param_type = registry::get_feature_param_type(feature_final, "base", local_features);
  auto row = std::make_shared<datamodel::RowType>(std::move(fields));
  if (base_param_type && base_param_type->is_row()) return row;
  if (base_param_type && base_param_type->is_array_of_rows()) return std::make_shared<datamodel::ArrayType>(row);
  throw UserException(codes::kExtendBaseTypeError, "Param base for feature_final=" + shared::py_repr_str(feature_final) +
                                                       " must be of type Row or ArrayOfRows, not " +
                                                       (base_param_type ? base_param_type->repr() : std::string("None")) +
                                                       ".");
}

// Returns the part of local_features that the named feature needs: its upstream features, those of
// an EXTEND it reads, the bindings that supply them and whatever these need in turn. The result
// refers to the same feature objects as the input set, so a caller that lets them be rewritten
// must copy them first.
LocalFeaturesPtr get_local_features_dependencies_extend(const std::string &feature_name, LocalFeatures &local_features,
                                                        const std::optional<Names> &features_with_internal_bindings) {
  const Names internal = features_with_internal_bindings.value_or(Names{});
  Names dependencies{feature_name};
  for (auto &d : upstream({feature_name}, local_features)) dependencies.push_back(d);

  // One level of EXTEND is followed: the added features of an EXTEND the
  // feature reads come with their own dependencies.
  Names collected;
  for (const auto &name : Names(dependencies)) {
    if (registry::get_feature_function(name, local_features) != "EXTEND") continue;
    for (const auto &e : registry::get_feature_param(name, "features", local_features)->get_inner_exprs(&local_features))
      if (e && e->is_identifier()) collected.push_back(e->get_value_identifier());
  }
  if (!collected.empty()) {
    dependencies.insert(dependencies.end(), collected.begin(), collected.end());
    for (auto &d : upstream(collected, local_features)) dependencies.push_back(d);
  }

  // Gathers the names needed beyond the direct dependencies. The entity of an INPUT's type is
  // among them, so a binding on the entity counts as relevant even if the feature does not read
  // the entity itself.
  Names extra;
  for (const auto &name : dependencies) {
    if (registry::get_feature_function(name, local_features) != "INPUT") continue;
    const TypePtr type = registry::get_feature_type(name, local_features);
    if (type && type->get_entity()) extra.push_back(*type->get_entity());
  }

  static const Names kBindings = {"BIND_VALUE", "BIND_VALUES", "BIND_SQL", "BIND_SQL_OR"};
  // A single pass in the set's order. Names added for one binding count when the later ones are
  // tested, so a binding can be taken because it shares a feature with one taken before it.
  for (const auto &[name, feature] : local_features.all_items()) {
    if (!feature || !has(kBindings, feature->function)) continue;
    // Two checks are needed: the param may be absent, or present with a null expression.
    const ExprPtr *bound = feature->params.find("features");
    if (!bound || !*bound) continue;
    const Names names = inner_texts(*bound, local_features);
    // One shared name is enough to skip the whole binding. If the overwrite query supplies
    // CUSTOMER_ID, a binding of CUSTOMER_ID and REGION is left out even when REGION is needed.
    // With an empty internal list, as the form with aggregation passes, nothing is skipped here.
    if (std::any_of(names.begin(), names.end(), [&](const std::string &n) { return has(internal, n); })) continue;
    if (std::any_of(names.begin(), names.end(),
                    [&](const std::string &n) { return has(dependencies, n) || has(extra, n); })) {
      extra.push_back(name);
      // A binding comes with every feature it binds: they are its columns,
      // needed or not.
      for (const auto &n : names)
        if (!has(dependencies, n) && !has(extra, n)) extra.push_back(n);
    }
  }
  // Bindings and the features they bring have dependencies of their own, so the walk is repeated
  // for them. It must follow the binding pass, when the list is complete.
  if (!extra.empty())
    for (auto &d : upstream(Names(extra), local_features)) extra.push_back(d);

  auto out = std::make_shared<LocalFeatures>();
  // Walking the set rather than the name lists keeps the set's order, makes repeated names
  // harmless and drops names, such as an entity, that the set does not contain.
  for (const auto &[name, feature] : local_features.items())
    if (has(dependencies, name) || has(extra, name)) out->set(name, feature);
  return out;
}

// Entry point of the layer. It resolves the base, its fields and their column names into one
// parameter object, checks the added features for aggregates and passes everything to one of the
// two forms.
std::string query_extend(const std::string &feature_final, const LocalFeaturesPtr &local_features,
                         const JinjaParams &params, const std::optional<Names> &features_non_affected,
                         std::optional<LanguageEnum> language) {
  if (!language) throw shared::ApplicationException(codes::kLanguageNotSet, "Language should not be None");
  // Without a stage the layer is treated as a row, so an array base depends on the stage being set
  // with the matching kind.
  const bool array_base = params.stage && params.stage->cte_type == shared::CteTypeEnum::EXTEND_ARRAY_OF_ROWS;
  LocalFeatures &lf = *local_features;

  // Binding map: upper-cased field name to bound feature, later pairs win.
  const Names binding_fields = inner_texts(registry::get_feature_param(feature_final, "binding_fields", lf), lf);
  const Names binding_features = inner_texts(registry::get_feature_param(feature_final, "binding_features", lf), lf);
  std::map<std::string, std::string> binding;
  for (size_t i = 0; i < binding_fields.size() && i < binding_features.size(); ++i)
    binding[upper(binding_fields[i])] = binding_features[i];

  ExternalParams ep;
  ep.features_non_affected = features_non_affected.value_or(Names{});
  ep.base = text_of(registry::get_feature_param(feature_final, "base", lf)->get_value());
  const auto base_fields = extract_base_fields_from_base_row_feature(ep.base, lf);
  for (const auto &field : base_fields) {
    // The name becomes both a field access and, upper-cased, a column of the nested query, so a
    // field without one cannot be extended.
    if (field->name.empty())
      throw UserException(codes::kExtendNoName, "Field field=" + field->str() + " has no name.");
    ep.base_fields.push_back(field->name);
    auto it = binding.find(upper(field->name));
    // A field bound to a feature takes that feature's name, any other its own name in upper case.
    // Added features must refer to the base fields by these names: with id bound to CUSTOMER_ID
    // and amount unbound they read CUSTOMER_ID and AMOUNT.
    ep.base_features.push_back(it != binding.end() ? it->second : upper(field->name));
  }
  ep.added = inner_texts(registry::get_feature_param(feature_final, "features", lf), lf);
  // Set for arrays alone, because the row overwrite text selects neither column and the binding
  // would otherwise declare columns that its query does not return.
  if (array_base) ep.internal = {kUniqueId, kOrdinality};

  // Any aggregate in the closure of any added feature sends the layer to
  // the aggregated form; every closure is walked.
  bool aggregated = false;
  for (const auto &added : ep.added) {
    // The feature itself belongs to its closure, so an added feature that is directly an aggregate
    // is found as well as one that reads an aggregate further up.
    Names closure{added};
    for (auto &d : upstream({added}, lf)) closure.push_back(d);
    for (const auto &name : closure)
      if (datamodel::is_aggregate_function(registry::get_feature_function(name, lf))) aggregated = true;
  }
  const std::string plain_mode = array_base ? "EXTEND_ARRAY_OF_ROWS" : "EXTEND_ROW";
  if (aggregated) return query_extend_with_aggregation(feature_final, local_features, params, *language, ep, plain_mode);
  const Names features = concat({&ep.internal, &ep.features_non_affected, &ep.base_features});
  return query_extend_without_aggregation(feature_final, local_features, params, *language, ep, base_fields, features,
                                          plain_mode);
}

}  // namespace tarnwick::translator::query_sql
