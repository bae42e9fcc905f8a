// TRANSFORM_C: the inner query of a TRANSFORM ... METHOD CORRELATED as a
// correlated sub-query. Its Corvex text is completed into a request of its
// own (the mapping part: one INPUT per field of the array's rows, bound to
// the unnested array of the outer row), which type inference runs as a
// nested request; while that request is written, the driver hands its
// finished statement to the wrapper here, which packs its rows into one
// array value.
#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query_sql/transforms.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

using shared::Value;
using shared::ValueMap;

namespace {

// The SELECT that unnests the outer row's array into one row per element,
// its columns named after the element's fields.
enum class UnnestForm { SelectUnnestFields, AliasedColumns, SelectAsStruct };

struct UnnestDialect {
  LanguageEnum language;
  UnnestForm form;
  LanguageEnum quoting;  // whose identifier quote the SQL uses
};

// QUERYPLAN is written as TRINO by the driver, so it reads TRINO's text.
const UnnestDialect kUnnestDialects[] = {
    {LanguageEnum::DUCKDB, UnnestForm::SelectUnnestFields, LanguageEnum::DUCKDB},
    {LanguageEnum::DATAFUSION, UnnestForm::SelectUnnestFields, LanguageEnum::DATAFUSION},
    {LanguageEnum::TRINO, UnnestForm::AliasedColumns, LanguageEnum::TRINO},
    {LanguageEnum::QUERYPLAN, UnnestForm::AliasedColumns, LanguageEnum::TRINO},
    {LanguageEnum::BIGQUERY, UnnestForm::SelectAsStruct, LanguageEnum::BIGQUERY},
};

std::string unnest_sql(const UnnestDialect &d, const std::string &array_identifier,
                       const std::vector<datamodel::RowFieldPtr> &fields) {
  auto wi = datamodel::wi_sql_factory(d.quoting);
  std::string columns;
  for (size_t i = 0; i < fields.size(); ++i)
    columns += (i ? ", " : "") + std::string(d.form == UnnestForm::SelectUnnestFields ? "UNNEST." : "") +
               wi(fields[i]->name, false);
  const std::string from = "UNNEST(" + wi(array_identifier, false) + ")";
  switch (d.form) {
    case UnnestForm::SelectUnnestFields: return "SELECT " + columns + " FROM " + from;
    case UnnestForm::AliasedColumns: return "SELECT u.* FROM " + from + " AS u(" + columns + ")";
    case UnnestForm::SelectAsStruct: return "SELECT AS STRUCT " + columns + " FROM " + from;
  }
  return "";
}

// The statement's rows packed into one array: every row a struct of the
// selected items (named by the item in lower case), ordered by the ORDER BY
// items, then sliced by OFFSET and LIMIT; the inner statement itself keeps
// neither (the driver drops them for "transform_c").
const char *const kWrapper = R"j(
            WITH TRANSFORMATION AS (
                {{ final_query }}
            )
            SELECT
                {{ packed_array }} AS {{ wi(final_feature_name) }}
            FROM TRANSFORMATION
        )j";

}  // namespace

std::string compute_transform_c_corvex_mapping_part_in_with(const std::string &feature_name, LanguageEnum language,
                                                            const LocalFeaturesPtr &local_features) {
  const ExprPtr param_from = registry::get_feature_param(feature_name, "from", *local_features);
  const UnnestDialect *dialect = nullptr;
  for (const auto &d : kUnnestDialects)
    if (d.language == language) dialect = &d;
  if (!dialect)
    throw shared::UserException(codes::kArrayLayerTransformNotImplemented,
                                "TRANSFORM_C is not implemented for ctx.language=" + shared::enum_repr(language),
                                datamodel::locations_value(datamodel::feature_name_to_location(feature_name, *local_features)));
  const auto fields =
      array_row_fields(query::get_type_object(Value(param_from), *local_features), "The array of " + feature_name);

  std::string head = "\nWITH\n";
  std::string tuple;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string name = corvex_identifier(fields[i]->name);
    const std::string type = fields[i]->field_type ? fields[i]->field_type->serialize(LanguageEnum::CORVEX) : "UNKNOWN";
    head += "    " + name + " := INPUT(" + type + "),\n";
    tuple += (i ? ", " : "") + name;
  }
  head += "(" + tuple + ") := BIND_SQL(\n    " + unnest_sql(*dialect, param_from->get_value_identifier(), fields) + "\n)";

  const std::string raw_query = registry::get_feature_param(feature_name, "raw_query", *local_features)->get_value_str();
  // The generated definitions open the user's own WITH when there is one.
  if (raw_query.rfind("WITH ", 0) == 0) return head + ", \n" + raw_query.substr(5);
  return head + "\n" + raw_query;
}

TypePtr query_transform_c_return_output_type(const std::string &feature_name, const LocalFeaturesPtr &local_features) {
  const LanguageEnum language = language_of(*local_features);
  orchestrator::RequestArgs args;
  args.query = compute_transform_c_corvex_mapping_part_in_with(feature_name, language, local_features);
  args.language = language;
  args.debug_mode = false;
  args.reference = feature_name;
  args.options = Names{"transform_c"};
  const auto &services = orchestrator::services();
  const Value response = services.safe_query_tw_helper(args);
  const Value details = services.get_details_from_response(response, std::nullopt);
  const Value *outputs = details.is_map() ? details.as_map().find("query_outputs") : nullptr;
  return output_type_from_query_outputs(outputs ? *outputs : Value());
}

std::string query_final_wrapper_transform_c(const JinjaParams &jinja_params, const std::string &final_query,
                                            const std::optional<std::string> &reference) {
  static const shared::TemplateCompiled kTemplate(kWrapper);
  const query::QueryRenderState &q = *jinja_params.query;
  const datamodel::LocalFeatures &lf = *q.local_features;
  const datamodel::QueryAttributes &qa = *q.query_attributes;
  std::vector<PackedField> fields;
  for (const ExprPtr &item : qa.select->get_inner_exprs(&lf))
    fields.push_back({item->get_value_str(), q.jexpr->render(Value(item)), query::get_type_object(Value(item), lf)});
  std::string aggregated = "ARRAY_AGG(\n" + struct_expr_sql(q.language, fields);
  if (std::string order_by = aggregate_order_by_sql(qa, *q.jexpr, lf); !order_by.empty()) aggregated += "\n" + order_by;
  aggregated += "\n)";
  auto rendered = [&](const ExprPtr &e) {
    return e->is_not_empty() ? std::optional(q.jexpr->render(Value(e))) : std::nullopt;
  };
  const std::string packed = array_slice_sql(q.language, aggregated, rendered(qa.offset), rendered(qa.limit), "999999999");
  return kTemplate.render(jinja_params.merged({{"final_query", Value(final_query)},
                                               {"final_feature_name", Value(reference ? *reference : "None")},
                                               {"packed_array", Value(packed)}}));
}

}  // namespace tarnwick::translator::query_sql
