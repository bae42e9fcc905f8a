// The writers of the layers that work on rows and arrays of rows: EXTEND
// (a row, or every row of an array, extended with computed fields, through
// a nested translation), UNNEST (one result row per element) and the array
// merge join (several arrays of records merged on join fields). Also the
// base fields and output type of an EXTEND feature, which type inference
// uses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/translator/query/layer_writers.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type.h"
#include "shared/enums.h"

namespace tarnwick::translator::query_sql {

using query::JinjaParams;
using Names = std::vector<std::string>;

// --- UNNEST ---
// DUCKDB, DATAFUSION and TRINO; any other language raises
// ApplicationException "UNSUPPORTED-LANGUAGE-FOR-UNNEST".
std::string query_unnest(const std::string &feature_final, const JinjaParams &params,
                         const datamodel::LocalFeaturesPtr &local_features, shared::LanguageEnum language);

// --- array merge join ---
// DUCKDB only; the other dialects raise UserException
// "FUNCTION-NOT-SUPPORTED-IN-DIALECT".
std::string query_array_merge_join(const std::string &feature_final, const JinjaParams &params,
                                   const datamodel::LocalFeaturesPtr &local_features,
                                   const Names &features_non_affected, shared::LanguageEnum language);

// --- EXTEND ---
// The fields of the base (a ROW, or the element ROW of an ARRAY of ROWs),
// each named by create_field_name of its name and its 1-based position.
std::vector<datamodel::RowFieldPtr> extract_base_fields_from_base_row_feature(const std::string &base,
                                                                              const datamodel::LocalFeatures &local_features);
// The type of an EXTEND feature: the base fields, then one field per added
// feature; an ARRAY of that ROW over an array base. The set is not changed.
datamodel::TypePtr compute_extend_output_type(const std::string &feature_final,
                                              const datamodel::LocalFeatures &local_features);

// The features the nested query of an EXTEND layer needs for one added
// feature: its upstream closure (one EXTEND level followed), the entities
// of the inputs and the bindings that supply them, except bindings of
// names listed in `features_with_internal_bindings`.
datamodel::LocalFeaturesPtr get_local_features_dependencies_extend(
    const std::string &feature_name, datamodel::LocalFeatures &local_features,
    const std::optional<Names> &features_with_internal_bindings = std::nullopt);

// The template text of a step ("features_overwrite" or "final") and a mode.
std::string get_template_extend(const std::string &step, const std::string &mode, shared::LanguageEnum language);

std::string query_extend(const std::string &feature_final, const datamodel::LocalFeaturesPtr &local_features,
                         const JinjaParams &params, const std::optional<Names> &features_non_affected,
                         std::optional<shared::LanguageEnum> language);

// The nested translation of an EXTEND layer: the SQL of a query over a
// feature set under a reference. Bound to the translation pipeline by
// default; tests put a canned translator in its place.
using NestedTranslator = std::function<std::string(const std::shared_ptr<datamodel::QueryAttributes> &query_attributes,
                                                   const datamodel::LocalFeaturesPtr &local_features,
                                                   shared::LanguageEnum language, const std::string &reference)>;
void set_nested_translator(NestedTranslator translator);  // an empty function restores the pipeline
std::string translate_nested(const std::shared_ptr<datamodel::QueryAttributes> &query_attributes,
                             const datamodel::LocalFeaturesPtr &local_features, shared::LanguageEnum language,
                             const std::string &reference);

// Binds the EXTEND, UNNEST and ARRAY_MERGE_JOIN writers into the writer table.
void register_row_layer_writers();

}  // namespace tarnwick::translator::query_sql
