// The writers of the TRANSFORM constructs: the query that a TRANSFORM
// applies to an array of rows runs as a nested translation, and its rows
// are packed back into one array value per outer row.
//
//   TRANSFORM_U  (transform_u*.cpp)  the array unnested into rows, the
//                nested Corvex request run over them, its rows packed per key;
//   TRANSFORM_L  (transform_l*.cpp)  the lambda form: the inner query
//                translated over the array column itself;
//   TRANSFORM_C  (transform_c.cpp)   a correlated sub-query whose rows are
//                wrapped into one array value;
//   TRANSFORM_A  (transform_a.cpp)   no mapping yet: always refused.
//
// The packing shared by TRANSFORM_U and TRANSFORM_C (one struct per row and
// the OFFSET/LIMIT slice of the packed array) is one table per dialect in
// transform_packing.cpp.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/translator/query/layer_writers.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::query_sql {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeaturesPtr;
using datamodel::TypePtr;
using query::JinjaParams;
using shared::LanguageEnum;
using Names = std::vector<std::string>;

// ---- packing (every dialect) ----

// One member of a packed struct: its name (written lower-cased and quoted),
// the SQL of its value and its type (read by the dialects that cast).
struct PackedField {
  std::string name;
  std::string value_sql;
  TypePtr type;
};

// One struct value of `fields` in `language`; "UNKNOWN LANGUAGE" for a
// language without one.
std::string struct_expr_sql(LanguageEnum language, const std::vector<PackedField> &fields);

// The elements OFFSET+1 to OFFSET+LIMIT of `array_sql`, as SQL's OFFSET and
// LIMIT keep rows. Absent bounds keep the default start (0 on BIGQUERY, 1
// elsewhere) and `default_end`; a LIMIT of 0 or less gives an empty array.
std::string array_slice_sql(LanguageEnum language, const std::string &array_sql,
                            const std::optional<std::string> &offset_sql, const std::optional<std::string> &limit_sql,
                            const std::string &default_end);

// The ORDER BY items of an ARRAY_AGG over a record's ORDER BY clauses
// ("" when there are none): each key with its direction and NULLS placement
// when given; the three lists are walked together.
std::string aggregate_order_by_sql(const datamodel::QueryAttributes &query_attributes, const query::Renderer &jexpr,
                                   const datamodel::LocalFeatures &local_features);

// `name` as a Corvex identifier: as it is when it lexes as one plain
// identifier, else between double quotes (inner double quotes doubled).
std::string corvex_identifier(const std::string &name);

// The row fields of the element type of an array-of-rows type; ApplicationException
// "TRANSFORM-NOT-ARRAY-OF-ROWS" naming `what` for any other type.
std::vector<datamodel::RowFieldPtr> array_row_fields(const TypePtr &type, const std::string &what);

// The language of a feature set; ApplicationException "LANGUAGE-NOT-SET".
LanguageEnum language_of(const datamodel::LocalFeatures &local_features);

// An array of rows typed from a nested request's "query_outputs": one field
// per [name, type text] pair, its type read with deserialize_type;
// ApplicationException "QUERY-OUTPUT-NOT-A-PAIR" for any other entry.
TypePtr output_type_from_query_outputs(const shared::Value &query_outputs);

// ---- TRANSFORM_U ----

struct TransformUQuery {
  std::string final_query;
  std::shared_ptr<datamodel::QueryAttributes> query_attributes;
  // Outer features the transform's query defines names of its own for:
  // they are read from the outer rows, not from the transformed ones.
  Names shadowed;
};

std::string query_transform_u(const std::string &feature_to_compute, const Names &features_to_report,
                              const JinjaParams &jinja_params, const std::string &reference,
                              const LocalFeaturesPtr &local_features);

// The keys of `final_params`: "features_key" and "features_any_value" (name
// lists), "feature_base_name" and "feature_final_name" (texts); for a
// transform keyed by row, "row_key" (the one key, a text) and "row_order"
// (the INPUT names that order the numbering).
std::string query_final_wrapper_transform_u(const JinjaParams &jinja_params, const std::string &final_query,
                                            const shared::ValueMap &final_params,
                                            const datamodel::QueryAttributes &query_attributes,
                                            const std::optional<std::string> &reference,
                                            const LocalFeaturesPtr &local_features);

// `row_key`: the reported name that holds the row number of a transform
// keyed by row (a BIGINT, not a feature of the set).
TransformUQuery query_transform_u_return_corvex_query(const std::string &feature_name, const Names &features_to_report,
                                                      const Names &features_key, const LocalFeaturesPtr &local_features,
                                                      const std::optional<std::string> &row_key = std::nullopt);

// Inputs of the nested query (row fields and reported features) and the
// binding of them to the unnested rows ("SOURCE_IMPORT").
datamodel::FeatureDict transform_function_for_transform_u_corvex_query(
    const std::string &feature_name, const Names &features_to_report, LanguageEnum language,
    const LocalFeaturesPtr &local_features, const std::optional<std::string> &row_key = std::nullopt);

// The "local_features_parsing" hook: the union of the imports, the parsed
// set and the transform features, with the keys appended to every GROUP BY
// of an aggregate and every PARTITION BY of a window function of the parsed
// set (on its own feature records, which the union shares).
LocalFeaturesPtr transform_funcs_local_features_parsing(const LocalFeaturesPtr &parsed,
                                                        const datamodel::LocalFeatures &updated_features,
                                                        const datamodel::LocalFeatures &imports_features,
                                                        const Names &features_key);

// The "query_attributes" hook: the reported features appended to the SELECT list.
std::shared_ptr<datamodel::QueryAttributes> transform_funcs_query_attributes(
    const std::shared_ptr<datamodel::QueryAttributes> &query_attributes, const Names &features_to_report);

// Imports with their upstream dependencies, in first-seen order; an impure
// one raises UserException "TRANSFORM-IMPORT-FEATURE-NOT-PURE".
datamodel::FeatureDict determine_imports_and_their_dependencies(const Names &imports,
                                                                const LocalFeaturesPtr &local_features);
void check_import_purity(const std::string &feature_name, const Names &dependencies,
                         const LocalFeaturesPtr &local_features);
Names additional_dependencies_transform_u(const std::string &feature_name, const datamodel::LocalFeatures &local_features);

datamodel::FeatureDict transform_function_for_transform_u_inference(const std::string &feature_name,
                                                                    const LocalFeaturesPtr &local_features);
TypePtr query_transform_u_return_output_type(const std::string &feature_name, const LocalFeaturesPtr &local_features);

// ---- TRANSFORM_L ----

// `features_non_affected` and `language` null raise "FEATURES-NON-AFFECTED-NOT-SET"
// and "LANGUAGE-NOT-SET" (language first).
std::string query_transform_l(const std::string &feature_final, const JinjaParams &jinja_params,
                              const LocalFeaturesPtr &local_features,
                              const std::optional<Names> &features_non_affected,
                              const std::optional<LanguageEnum> &language);

LocalFeaturesPtr compute_local_fields_with_inferred_attributes_transform_l(const std::string &feature_final,
                                                                           const LocalFeaturesPtr &local_features);
datamodel::ExprMap compute_explicit_fields_transform_l(const std::string &feature_final,
                                                       const LocalFeaturesPtr &local_features);
// The ARRAYVARCHAR literal of a list of names.
ExprPtr transform_l_names_param(const Names &names);

// ---- TRANSFORM_C and TRANSFORM_A ----

std::string compute_transform_c_corvex_mapping_part_in_with(const std::string &feature_name, LanguageEnum language,
                                                            const LocalFeaturesPtr &local_features);
TypePtr query_transform_c_return_output_type(const std::string &feature_name, const LocalFeaturesPtr &local_features);
std::string query_final_wrapper_transform_c(const JinjaParams &jinja_params, const std::string &final_query,
                                            const std::optional<std::string> &reference);

std::string compute_transform_a_corvex_mapping_part_in_with(const std::string &feature_name, LanguageEnum language,
                                                            const LocalFeaturesPtr &local_features);
TypePtr query_transform_a_return_output_type(const std::string &feature_name, const LocalFeaturesPtr &local_features);

// Binds the TRANSFORM_U and TRANSFORM_L writers, the TRANSFORM_C wrapper
// and the two TRANSFORM_L slots of the service table.
void register_sql_writer_transforms_component();

}  // namespace tarnwick::translator::query_sql
