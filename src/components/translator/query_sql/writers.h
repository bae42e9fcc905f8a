// The writers of the main-road layers: keys and inputs, source, standard
// (and its array form), aggregate (and its array form), the final SELECT
// (and its array form), and the refusal of a kind without a writer. Each
// returns the full text of one table expression, its trailing separator
// included, or of the final SELECT.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/translator/query/layer_writers.h"

namespace tarnwick::translator::query_sql {

using query::JinjaParams;
using query::QueryPlanStage;
using Names = std::vector<std::string>;

std::string query_keys_and_inputs(const JinjaParams &params, const QueryPlanStage &stage,
                                  const datamodel::LocalFeaturesPtr &local_features);

// The SELECT of a source layer, from the layer's EXTERNAL_WITH_BINDINGS
// feature: its binding and query sources joined, its columns selected.
std::string create_source_query(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features);
std::string query_source(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features);
// The first layer of a query written inside a TRANSFORM_L: the rows of source_transform.
std::string query_source_array(const JinjaParams &params);

// Whether a node of a STANDARD layer becomes one of its columns.
bool is_node_displayed(const std::string &node_value, const Names &where_values, const Names &select_values,
                       const Names &next_layer_to_report_values);
// `statement`: see LayerCall::statement.
std::string query_standard(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                           std::string *statement = nullptr);
std::string query_standard_array(const JinjaParams &params, const datamodel::LocalFeaturesPtr &local_features,
                                 const Names &features_non_affected);
// The names of the aggregates an AGGREGATE feature holds, each checked to
// be an aggregate.
Names aggregate_member_names(const std::string &feature, const datamodel::LocalFeatures &lf);

// The fields that the elements of a query's array layer hold, in the order
// the layer writes them: an array aggregate keeps only its grouping field
// and its metric, so what the plan reports past it and the elements no
// longer hold (the WHERE condition, an ungrouped input) is not written again.
Names array_element_fields(const query::QueryRenderState &query, int64_t layer,
                           const datamodel::LocalFeatures &local_features);

std::string query_aggregate(const std::string &feature_final, const datamodel::LocalFeaturesPtr &local_features,
                            const JinjaParams &params, const Names &features_non_affected, const Names &options,
                            std::string *statement = nullptr);
std::string query_aggregate_array(const std::string &feature_final, const datamodel::LocalFeaturesPtr &local_features,
                                  const JinjaParams &params, const Names &features_non_affected);

// `reference_comment`: sql_comment_text of the reference (or of "None"), when
// the caller has it.
std::string query_final(const JinjaParams &params, const Names &options, const std::optional<std::string> &reference,
                        std::string *statement = nullptr, const std::string *reference_comment = nullptr);
std::string query_final_array(const JinjaParams &params, const Names &features_non_affected);

// Refuses a layer whose kind has no writer ("CTE-TYPE-WITHOUT-WRITER").
[[noreturn]] void query_error(const JinjaParams &params);

// Binds the writers above into the writer table.
void register_main_road_writers();

}  // namespace tarnwick::translator::query_sql
