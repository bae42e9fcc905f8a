// The TRANSFORM_U layer (TRANSFORM ... METHOD UNNEST): the array of rows is
// unnested into one row per element (CTE_SOURCE_<feature>), the transform's
// own Corvex query runs over those rows as a nested request
// (TRANSFORMATION), and its rows are packed back into one array per key,
// ordered, offset and limited as that query asked. With keys, the packed
// arrays are joined back onto the previous layer, so that every entity
// keeps its row (an empty array when nothing is left of it).
//
// The nested request is shaped by two hooks: the parsed set gains the row
// fields and carried features as INPUTs bound to CTE_SOURCE_<feature>, the
// imported outer features, and the keys in every GROUP BY and PARTITION BY;
// its SELECT list gains the carried features and keys.
#include "components/orchestrator/services.h"
#include "components/orchestrator/transform_hooks.h"
#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "components/translator/query_sql/transforms.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/unicode_tables.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using datamodel::LocalFeatures;
using shared::ApplicationException;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// The unnested rows, per dialect: carried features and keys, then the
// element's fields as columns. DuckDB unnests one level only, so that a
// field that is itself a row stays one column.
const char *const kSourceDuckdb = R"j(
SELECT
{% for feature in features_any_value + features_key %}{{ wi(feature) }}, {% endfor %}
UNNEST({{ wi(feature_base_name) }}, max_depth := 2)
FROM {{ cte_source_name }}
)j";

const char *const kSourceTrino = R"j(
SELECT
{% for feature in features_any_value + features_key %}{{ wi(feature) }}, {% endfor %}
t.*
FROM {{ cte_source_name }}
CROSS JOIN UNNEST({{ wi(feature_base_name) }}) AS t
)j";

const char *const kSourceBigquery = R"j(
SELECT
{% for feature in features_any_value + features_key %}{{ wi(feature) }}, {% endfor %}
{% for field in list_of_fields_base %}st.{{ wi(field.name) }} AS {{ wi(field.name) }}{{ ', ' if not loop.last }}{% endfor %}
FROM {{ cte_source_name }}, UNNEST({{ wi(feature_base_name) }}) AS st
)j";

const char *const kSourceDatafusion = R"j(
WITH
UNNESTING AS (
SELECT
{% for feature in features_any_value + features_key %}{{ wi(feature) }}, {% endfor %}
unnest({{ wi(feature_base_name) }}) AS st
FROM {{ cte_source_name }}
)
SELECT
{% for feature in features_any_value + features_key %}{{ wi(feature) }}, {% endfor %}
{% for field in list_of_fields_base %}st.{{ wi(field.name) }} AS {{ wi(field.name) }}{{ ', ' if not loop.last }}{% endfor %}
FROM UNNESTING
)j";

const std::pair<LanguageEnum, const char *> kSources[] = {
    {LanguageEnum::DUCKDB, kSourceDuckdb},
    {LanguageEnum::TRINO, kSourceTrino},
    {LanguageEnum::BIGQUERY, kSourceBigquery},
    {LanguageEnum::DATAFUSION, kSourceDatafusion},
};

// A TRANSFORM without KEY is keyed by the identity of the row it reads:
// the previous layer's rows are numbered first, and the number is the key of
// the nested query and of the packing. The numbered rows are read twice (the
// unnesting and the join back), and an engine may compute them twice: the
// numbering follows the INPUT values on which the transform rests, so that
// two rows that tie in it are rows whose transforms are equal.
const char *const kOpening = R"j(
WITH
{% if row_key %}{{ cte_source_name }} AS (
SELECT *, ROW_NUMBER() OVER (ORDER BY {{ row_order }}) AS {{ wi(row_key) }}
FROM {{ cte_previous_name }}
),
{% endif %}{{ wi(cte_source_transform) }} AS ()j";

// Without keys: one row for the whole previous layer.
const char *const kClosingWithoutJoin = R"j(
),
TRANSFORMATION AS (
{{ final_query }}
)
SELECT
{% for feature in features_any_value %}{{ any_value }}({{ wi(feature) }}) AS {{ wi(feature) }}, {% endfor %}{% for feature in features_any_value_outer %}(SELECT {{ any_value }}({{ wi(feature) }}) FROM {{ cte_source_name }}) AS {{ wi(feature) }}, {% endfor %}
{{ packed_array }} AS {{ wi(final_feature_name) }}
FROM TRANSFORMATION
)j";

const char *const kClosingWithJoin = R"j(
),
TRANSFORMATION AS (
{{ final_query }}
),
PACKING AS (
SELECT
{% for feature in features_key %}{{ wi(feature) }}, {% endfor %}
{{ packed_array }} AS {{ wi(final_feature_name) }}
FROM TRANSFORMATION
GROUP BY {% for feature in features_key %}{{ wi(feature) }}{{ ', ' if not loop.last }}{% endfor %}
)
SELECT
{% for feature in features_key_out %}s.{{ wi(feature) }}, {% endfor %}
{% for feature in features_any_value + features_any_value_outer %}s.{{ wi(feature) }}, {% endfor %}
COALESCE(p.{{ wi(final_feature_name) }}, ARRAY[]) AS {{ wi(final_feature_name) }}
FROM {{ cte_source_name }} s
LEFT JOIN PACKING p ON {% for feature in features_key %}p.{{ wi(feature) }} = s.{{ wi(feature) }}{{ ' AND ' if not loop.last }}{% endfor %}
)j";

// The layer around the body.
const char *const kLayer = R"j(
{{ cte_prefix }}{{ layer }} AS (
{{ query_transform_u }}
){{- ', \n' if layer!=last_layer else '' -}})j";

Value names_value(const Names &names) {
  ValueList out;
  for (const auto &n : names) out.emplace_back(n);
  return Value(std::move(out));
}

Value fields_value(const std::vector<datamodel::RowFieldPtr> &fields) {
  ValueList out;
  for (const auto &f : fields) out.emplace_back(f);
  return Value(std::move(out));
}

Names names_of(const Value *v) {
  Names out;
  if (v && v->is_list())
    for (const auto &n : v->as_list()) out.push_back(n.as_string());
  return out;
}

std::string undouble_quotes(std::string text) {
  for (size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1)) text.erase(at, 1);
  return text;
}

std::string upper(const std::string &s) { return shared::unicode::upper(s); }

std::string cte_source_name_of(const std::string &feature_name) { return "CTE_SOURCE_" + feature_name; }

// An item of the ORDER BY that numbers the rows of a transform keyed by row.
// BigQuery orders no arrays or structs: it orders their JSON text, which
// tells unequal values apart as well.
std::string row_order_sql(LanguageEnum language, const std::string &column_sql) {
  return language == LanguageEnum::BIGQUERY ? "TO_JSON_STRING(" + column_sql + ")" : column_sql;
}

Names import_names(const std::string &feature_name, const LocalFeatures &lf) {
  Names out;
  for (const ExprPtr &e : registry::get_feature_param(feature_name, "imports", lf)->get_inner_exprs(&lf))
    out.push_back(e->get_value_str());
  return out;
}

std::vector<datamodel::RowFieldPtr> base_row_fields(const std::string &feature_name, const LocalFeatures &lf) {
  const std::string base = registry::get_feature_param(feature_name, "from", lf)->get_value_identifier();
  return array_row_fields(registry::get_feature_type(base, lf), "The array " + base + " of " + feature_name);
}

FeaturePtr make_feature(const std::string &name, const std::string &function, ValueMap params) {
  return datamodel::create_feature_or_raise(
      {{"name", Value(name)}, {"function", Value(function)}, {"params", Value(std::move(params))}});
}

// One ENTITY feature per entity that types a row field.
void add_entities(datamodel::FeatureDict &out, const std::vector<datamodel::RowFieldPtr> &fields) {
  for (const auto &f : fields)
    if (f->field_type && f->field_type->entity) out.set(upper(*f->field_type->entity), make_feature(upper(*f->field_type->entity), "ENTITY", {}));
}

// `first`, then `parsed`, then `last`, keeping the parsed set's own state
// (language, selection, options, constants).
LocalFeaturesPtr union_around(const LocalFeatures &first, const LocalFeaturesPtr &parsed, const LocalFeatures &last) {
  auto out = std::make_shared<LocalFeatures>(*parsed);
  out->features = first.features;
  out->update(*parsed);
  out->update(last);
  return out;
}

// Appends the keys to the inner list of a feature's list parameter.
void append_keys(datamodel::Feature &feature, const char *param, const Names &keys) {
  ExprPtr p = feature.param(param);
  std::vector<ExprPtr> extra;
  for (const auto &k : keys) extra.push_back(std::make_shared<datamodel::IdentifierExpr>(k));
  if (p && p->is_array()) {
    auto &items = static_cast<datamodel::ArrayExpr &>(*p).value;
    items.insert(items.end(), extra.begin(), extra.end());
  } else if (!p || p->is_empty()) {
    feature.params.set(param, std::make_shared<datamodel::ArrayExpr>(std::move(extra)));
  }
}

// Whether a window function of the parsed set reads no feature at all.
bool reads_no_column_in_a_window(const LocalFeatures &parsed) {
  for (const auto &[name, feature] : parsed.items()) {
    if (!feature || !datamodel::is_window_function(feature->function)) continue;
    bool reads = false;
    for (const auto &[param, e] : feature->params)
      reads = reads || !extract_dependencies_from_expr(e, parsed, false).empty();
    if (!reads) return true;
  }
  return false;
}

Value nested_entry(const Value &details, const char *entry) {
  const Value *v = details.is_map() ? details.as_map().find(entry) : nullptr;
  if (!v) throw ApplicationException(codes::kNestedQueryEntryMissing, std::string("The nested query recorded no ") + entry + ".");
  return *v;
}

}  // namespace

// ---- the layer ----

std::string query_transform_u(const std::string &feature_to_compute, const Names &features_to_report,
                              const JinjaParams &jinja_params, const std::string &reference,
                              const LocalFeaturesPtr &local_features) {
  const LocalFeatures &lf = *local_features;
  Names features_key;
  for (const ExprPtr &e : registry::get_feature_param(feature_to_compute, "feature_keys", lf)->get_inner_exprs(&lf))
    features_key.push_back(e->get_value_feature_name());
  // Keys found among the INPUTs (no KEY given) can hold equal values in two
  // rows: such a transform is keyed by the row instead, and the INPUTs are
  // carried as they are.
  Names input_keys;
  std::optional<std::string> row_key;
  if (!features_key.empty() &&
      registry::is_empty_expr_universal(registry::get_feature_param(feature_to_compute, "by", lf), lf)) {
    input_keys = features_key;
    row_key = upper("ROW_OF_" + feature_to_compute);
    features_key = {*row_key};
  }
  Names carried = features_to_report;
  carried.insert(carried.end(), input_keys.begin(), input_keys.end());
  carried = shared::deduplicate_preserve_order(carried);
  Names reported = carried;
  reported.insert(reported.end(), features_key.begin(), features_key.end());
  reported = shared::deduplicate_preserve_order(reported);

  TransformUQuery nested =
      query_transform_u_return_corvex_query(feature_to_compute, reported, features_key, local_features, row_key);

  Names any_value, shadowed_any_value;
  for (const auto &f : carried) {
    if (std::find(features_key.begin(), features_key.end(), f) != features_key.end()) continue;
    const bool shadowed = std::find(nested.shadowed.begin(), nested.shadowed.end(), f) != nested.shadowed.end();
    (shadowed ? shadowed_any_value : any_value).push_back(f);
  }
  const std::string base = registry::get_feature_param(feature_to_compute, "from", lf)->get_value_identifier();
  ValueMap final_params{{"features_key", names_value(features_key)},
                        {"features_any_value", names_value(any_value)},
                        {"feature_base_name", Value(base)},
                        {"feature_final_name", Value(feature_to_compute)},
                        {"features_any_value_outer", names_value(shadowed_any_value)}};
  if (row_key) {
    final_params.set("row_key", Value(*row_key));
    final_params.set("row_order", names_value(input_keys));
  }
  return query_final_wrapper_transform_u(jinja_params, nested.final_query, final_params, *nested.query_attributes,
                                         reference, local_features);
}

std::string query_final_wrapper_transform_u(const JinjaParams &jinja_params, const std::string &final_query,
                                            const ValueMap &final_params,
                                            const datamodel::QueryAttributes &query_attributes,
                                            const std::optional<std::string> &, const LocalFeaturesPtr &local_features) {
  const query::QueryRenderState &q = *jinja_params.query;
  const LanguageEnum language = q.language;
  const std::string cte_previous_name = q.cte_prefix + std::to_string(jinja_params.layer() - 1);
  std::string cte_source_name = cte_previous_name;
  const Value *row_key = final_params.find("row_key");
  const bool by_row = row_key && row_key->is_string();
  const Names features_key = names_of(final_params.find("features_key"));
  const Names features_any_value = names_of(final_params.find("features_any_value"));
  const Value *base = final_params.find("feature_base_name");
  const Value *final_name = final_params.find("feature_final_name");
  if (!base || !base->is_string() || !final_name || !final_name->is_string())
    throw ApplicationException(codes::kTransformUMissingParams,
                               "feature_base_name or feature_final_name missing from final_params");
  const LocalFeatures &lf = *local_features;
  const auto fields_base = array_row_fields(registry::get_feature_type(base->as_string(), lf),
                                            "The array " + base->as_string() + " of " + final_name->as_string());
  const auto fields_final = array_row_fields(registry::get_feature_type(final_name->as_string(), lf),
                                             "The type of " + final_name->as_string());

  std::string source;
  for (const auto &[l, text] : kSources)
    if (l == language) source = text;
  if (source.empty()) source = "LANGUAGE NOT SUPPORTED: " + shared::enum_str(language);

  // The packed array: one struct per transformed row, in the transform
  // query's order, sliced by its OFFSET and LIMIT.
  auto wi = datamodel::wi_sql_factory(language);
  std::string row_order;
  if (by_row) {
    cte_source_name = wi("CTE_ROWS_" + final_name->as_string(), false);
    for (const auto &k : names_of(final_params.find("row_order")))
      row_order += (row_order.empty() ? "" : ", ") + row_order_sql(language, wi(k, false));
  }
  std::vector<PackedField> members;
  for (const auto &f : fields_final) members.push_back({f->name, wi(f->name, false), f->field_type});
  std::string aggregated = "ARRAY_AGG(\n" + struct_expr_sql(language, members);
  if (std::string order_by = aggregate_order_by_sql(query_attributes, *q.jexpr, lf); !order_by.empty())
    aggregated += "\n" + order_by;
  aggregated += "\n)";
  auto rendered = [&](const ExprPtr &e) {
    return e && e->is_not_empty() ? std::optional(q.jexpr->render(Value(e))) : std::nullopt;
  };
  const std::string packed =
      array_slice_sql(language, aggregated, rendered(query_attributes.offset), rendered(query_attributes.limit), "9999999");

  const shared::TemplateCompiled tpl(std::string(kOpening) + source +
                                     (features_key.empty() ? kClosingWithoutJoin : kClosingWithJoin));
  return tpl.render(jinja_params.merged(
      {{"final_query", Value(final_query)},
       {"final_feature_name", *final_name},
       {"cte_source_name", Value(cte_source_name)},
       {"cte_previous_name", Value(cte_previous_name)},
       {"row_key", by_row ? *row_key : Value("")},
       {"row_order", Value(row_order)},
       {"features_key_out", by_row ? names_value({}) : names_value(features_key)},
       {"cte_source_transform", Value(cte_source_name_of(final_name->as_string()))},
       {"features_key", names_value(features_key)},
       {"features_any_value", names_value(features_any_value)},
       {"features_any_value_outer", names_value(names_of(final_params.find("features_any_value_outer")))},
       {"feature_base_name", *base},
       {"list_of_fields_final", fields_value(fields_final)},
       {"list_of_fields_base", fields_value(fields_base)},
       {"packed_array", Value(packed)},
       {"any_value", Value(language == LanguageEnum::DATAFUSION ? "FIRST_VALUE" : "ANY_VALUE")}}));
}

// ---- the nested query ----

datamodel::FeatureDict transform_function_for_transform_u_corvex_query(const std::string &feature_name,
                                                                       const Names &features_to_report,
                                                                       LanguageEnum language,
                                                                       const LocalFeaturesPtr &local_features,
                                                                       const std::optional<std::string> &row_key) {
  const LocalFeatures &lf = *local_features;
  const auto fields = base_row_fields(feature_name, lf);
  datamodel::FeatureDict out;
  add_entities(out, fields);
  Names inputs;
  auto add_input = [&](const std::string &name, const TypePtr &type) {
    const std::string input = upper(name);
    out.set(input, make_feature(input, "INPUT", {{"type", Value(datamodel::Expression::LiteralType(type))}}));
    inputs.push_back(input);
  };
  for (const auto &name : features_to_report)
    add_input(name, name == row_key ? datamodel::type_family_to_type("BIGINT") : registry::get_feature_type(name, lf));
  for (const auto &f : fields) add_input(f->name, f->field_type);

  auto wi = datamodel::wi_sql_factory(language);
  std::string sql = std::string("\nSELECT ") + (language == LanguageEnum::BIGQUERY ? "AS STRUCT " : "");
  for (size_t i = 0; i < inputs.size(); ++i) sql += (i ? ", " : "") + wi(inputs[i], false);
  sql += "\nFROM " + wi(cte_source_name_of(feature_name), false) + "\n";
  out.set("SOURCE_IMPORT", make_feature("SOURCE_IMPORT", "BIND_SQL",
                                        {{"query", Value(datamodel::Expression::Literal(Value(sql), shared::DataTypeEnum::QUERY))},
                                         {"features", Value(datamodel::Expression::IdentifierList(inputs))}}));
  return out;
}

LocalFeaturesPtr transform_funcs_local_features_parsing(const LocalFeaturesPtr &parsed,
                                                        const LocalFeatures &updated_features,
                                                        const LocalFeatures &imports_features,
                                                        const Names &features_key) {
  LocalFeaturesPtr merged = union_around(imports_features, parsed, updated_features);
  // The union holds the parsed set's own records, so the keys added here
  // reach the set that the nested request goes on with.
  for (const auto &[name, feature] : parsed->items()) {
    if (!feature) continue;
    const std::string function = registry::get_feature_function(name, *parsed);
    if (datamodel::is_aggregate_function(function)) append_keys(*feature, "group_by", features_key);
    else if (datamodel::is_window_function(function)) append_keys(*feature, "partition_by", features_key);
  }
  return merged;
}

std::shared_ptr<datamodel::QueryAttributes> transform_funcs_query_attributes(
    const std::shared_ptr<datamodel::QueryAttributes> &query_attributes, const Names &features_to_report) {
  std::vector<ExprPtr> extra;
  for (const auto &name : features_to_report) extra.push_back(std::make_shared<datamodel::IdentifierExpr>(name));
  if (query_attributes->select && query_attributes->select->is_array()) {
    auto &items = static_cast<datamodel::ArrayExpr &>(*query_attributes->select).value;
    items.insert(items.end(), extra.begin(), extra.end());
  } else {
    query_attributes->select = std::make_shared<datamodel::ArrayExpr>(std::move(extra));
  }
  return query_attributes;
}

TransformUQuery query_transform_u_return_corvex_query(const std::string &feature_name, const Names &features_to_report,
                                                      const Names &features_key, const LocalFeaturesPtr &local_features,
                                                      const std::optional<std::string> &row_key) {
  const LanguageEnum language = language_of(*local_features);
  const LocalFeatures &lf = *local_features;
  const std::string query = undouble_quotes(registry::get_feature_param(feature_name, "raw_query", lf)->get_value_str());
  const Names imports = import_names(feature_name, lf);
  auto updated = std::make_shared<LocalFeatures>(
      transform_function_for_transform_u_corvex_query(feature_name, features_to_report, language, local_features, row_key));
  auto imported = std::make_shared<LocalFeatures>(determine_imports_and_their_dependencies(imports, local_features));

  // A window function that reads no column (ROW_NUMBER() OVER ()) still
  // gives one value per element: when nothing else is carried, the query
  // also selects the element's first field, so that it reads the elements.
  auto carried = std::make_shared<Names>(features_to_report);
  auto shadowed_names = std::make_shared<Names>();
  const auto fields = base_row_fields(feature_name, lf);
  const std::string first_field = fields.empty() ? std::string() : upper(fields.front()->name);
  ValueMap hooks;
  hooks.set("local_features_parsing",
            orchestrator::local_features_hook([updated, imported, features_key, carried, first_field, feature_name,
                                               language, local_features, row_key,
                                               shadowed_names](LocalFeaturesPtr parsed) {
              if (carried->empty() && !first_field.empty() && reads_no_column_in_a_window(*parsed))
                carried->push_back(first_field);
              // A name the transform's query defines is its own inside it: an
              // outer feature of that name is not carried in (its value is
              // read from the outer rows by the join back).
              Names kept;
              shadowed_names->clear();
              for (const auto &name : *carried) {
                const bool key = name == row_key || std::find(features_key.begin(), features_key.end(), name) !=
                                                        features_key.end();
                if (!key && parsed->contains(name) && parsed->get(name)) shadowed_names->push_back(name);
                else kept.push_back(name);
              }
              if (shadowed_names->empty()) return transform_funcs_local_features_parsing(parsed, *updated, *imported, features_key);
              const LocalFeatures inputs(
                  transform_function_for_transform_u_corvex_query(feature_name, kept, language, local_features, row_key));
              return transform_funcs_local_features_parsing(parsed, inputs, *imported, features_key);
            }));
  hooks.set("query_attributes", Value::callable("query_attributes_hook", [carried](const shared::CallArgs &a) {
              auto qa = a.positional.empty() ? nullptr : a.positional[0].object_as<datamodel::QueryAttributes>();
              if (!qa) throw shared::TypeError("the query_attributes hook takes a QueryAttributes");
              return Value(transform_funcs_query_attributes(qa, *carried));
            }));

  orchestrator::RequestArgs args;
  args.query = query;
  args.language = language;
  args.debug_mode = false;
  args.reference = feature_name;
  args.options = Names{"transform_u"};
  args.transform_funcs = Value(std::move(hooks));
  const auto &services = orchestrator::services();
  const Value details = services.get_details_from_response(services.safe_query_tw_helper(args), std::nullopt);
  const Value sql = nested_entry(details, "query_sql");
  auto qa = nested_entry(details, "query_attributes").object_as<datamodel::QueryAttributes>();
  if (!sql.is_string() || !qa)
    throw ApplicationException(codes::kNestedQueryEntryMissing,
                               "The nested query of " + feature_name + " recorded no SQL text or no query attributes.");
  return {sql.as_string(), qa, *shadowed_names};
}

// ---- the output type ----

datamodel::FeatureDict transform_function_for_transform_u_inference(const std::string &feature_name,
                                                                    const LocalFeaturesPtr &local_features) {
  const auto fields = base_row_fields(feature_name, *local_features);
  datamodel::FeatureDict out;
  add_entities(out, fields);
  for (const auto &f : fields)
    out.set(upper(f->name), make_feature(upper(f->name), "INPUT",
                                         {{"type", Value(datamodel::Expression::LiteralType(f->field_type))}}));
  return out;
}

TypePtr query_transform_u_return_output_type(const std::string &feature_name, const LocalFeaturesPtr &local_features) {
  const LanguageEnum language = language_of(*local_features);
  const LocalFeatures &lf = *local_features;
  const std::string query = undouble_quotes(registry::get_feature_param(feature_name, "raw_query", lf)->get_value_str());
  const Names imports = import_names(feature_name, lf);
  auto updated = std::make_shared<LocalFeatures>(transform_function_for_transform_u_inference(feature_name, local_features));
  auto imported = std::make_shared<LocalFeatures>(determine_imports_and_their_dependencies(imports, local_features));

  ValueMap hooks;
  hooks.set("local_features_parsing", orchestrator::local_features_hook([updated, imported](LocalFeaturesPtr parsed) {
              return union_around(*imported, parsed, *updated);
            }));
  orchestrator::RequestArgs args;
  args.query = query;
  args.language = language;
  args.debug_mode = false;
  args.reference = "inference_for_" + feature_name;
  args.options = Names{"transform_u", "inference_only"};
  args.transform_funcs = Value(std::move(hooks));
  const auto &services = orchestrator::services();
  const Value details = services.get_details_from_response(services.safe_query_tw_helper(args), std::nullopt);
  return output_type_from_query_outputs(nested_entry(details, "query_outputs"));
}

// ---- the writers in the writer table ----

void register_sql_writer_transforms_component() {
  query::register_layer_writer(shared::CteTypeEnum::TRANSFORM_U, [](const query::LayerCall &c) {
    static const shared::TemplateCompiled kTemplate(kLayer);
    const std::string body = query_transform_u(c.stage.fields_or_features_to_compute.at(0),
                                               c.stage.fields_or_features_to_report, c.params,
                                               c.reference.value_or(""), c.local_features);
    return kTemplate.render(c.params.merged({{"query_transform_u", Value(body)}}));
  });
  query::register_layer_writer(shared::CteTypeEnum::TRANSFORM_L, [](const query::LayerCall &c) {
    Names carried = c.features_non_affected;
    carried.insert(carried.end(), c.stage.fields_or_features_to_report.begin(), c.stage.fields_or_features_to_report.end());
    return query_transform_l(c.stage.fields_or_features_to_compute.at(0), c.params, c.local_features, carried, c.language);
  });
  query::register_transform_c_wrapper(query_final_wrapper_transform_c);
  auto &table = orchestrator::registration_table();
  table.compute_local_fields_with_inferred_attributes_transform_l.bind(
      compute_local_fields_with_inferred_attributes_transform_l);
  table.compute_explicit_fields_transform_l.bind(compute_explicit_fields_transform_l);
  // Type inference reads the transforms' output types through the table.
  table.query_transform_c_return_output_type.bind(query_transform_c_return_output_type);
  table.query_transform_u_return_output_type.bind(query_transform_u_return_output_type);
  table.query_transform_a_return_output_type.bind(query_transform_a_return_output_type);
}

}  // namespace tarnwick::translator::query_sql
