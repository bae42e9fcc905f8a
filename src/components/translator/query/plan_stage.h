// Query plan stages: for each dependency layer of a query, which names it
// computes, which it only carries forward, the functions of the computed
// features and the kind of table expression the layer needs; plus the
// small functions the query writer makes per query (plan order, the
// identifier wrapper of the array-transform mode, the plan value printer).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "components/translator/query/plan_names.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::query {

struct QueryPlanStage {
  int64_t layer = 0;
  std::vector<std::string> layer_functions;
  shared::CteTypeEnum cte_type = shared::CteTypeEnum::STANDARD;
  std::vector<std::string> fields_or_features_to_compute;
  std::vector<std::string> fields_or_features_to_report;
  bool operator==(const QueryPlanStage &) const = default;
};

// The stage of `layer`. ApplicationException
// "NO-FIELDS-OR-FEATURES-TO-COMPUTE-OR-REPORT" for no names; an EXTEND layer
// raises UserException "EXTEND-IS-MULTIPLE" or
// "UNSUPPORTED-TYPE-FOR-FEATURE-BASE". Every name needs an integer layer.
QueryPlanStage compute_query_plan_stage(int64_t layer, const std::vector<std::string> &identifiers,
                                        const std::vector<std::string> &options,
                                        const shared::ValueMap &layer_for_feature_min,
                                        const datamodel::LocalFeatures &local_features);
// The same with the layers read from the plan's index of its names;
// `entries`, when given, receives the index's entry of each name of the
// stage, those to compute then those to report, in their order.
QueryPlanStage compute_query_plan_stage(int64_t layer, const std::vector<std::string> &identifiers,
                                        const std::vector<std::string> &options, const PlanNames &names,
                                        const datamodel::LocalFeatures &local_features,
                                        std::vector<const PlanNames::Entry *> *entries = nullptr);

// (layer, names) pairs in plan order: sorted by the whole pair.
using LayerNames = std::pair<int64_t, std::vector<std::string>>;
std::vector<LayerNames> sort_features_per_layer(std::vector<LayerNames> items);

// The column-reference wrapper of a query: "x." before the (quoted) name
// with the option "transform_a", the name unchanged otherwise.
shared::Value identifier_wrapper_for_options(const std::vector<std::string> &options);
// Whether `wrapper` is the plain wrapper above (a name unchanged), which a
// writer may leave out.
bool is_plain_identifier_wrapper(const shared::Value &wrapper);

// A value of the query-plan text as JSON with sorted keys, indented by 4.
std::string plan_value_printer(const shared::Value &value);

}  // namespace tarnwick::translator::query
