// Aggregates of a query translated inside a transform ("transform_a") take
// the query's own GROUP BY and WHERE; a query without aggregates gets a
// placeholder sum so that it still groups. Returns the query's final nodes.
#pragma once

#include <string>
#include <vector>

#include "components/translator/rewrites/rewrite_features_agg_full_table.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/models.h"

namespace tarnwick::translator::rewrites {

// The placeholder aggregate of a query without aggregates: a sum of 1.
inline constexpr const char *kFakeAggregationMetric = "FAKE_AGGREGATION_METRIC";

// `feature_names` without repeats (first kept), then without absent entries
// (empty names).
std::vector<std::string> _sanitize_nodes(const std::vector<std::string> &feature_names);

// The names the query's SELECT, WHERE, HAVING and ORDER BY hold, in that
// order, as _sanitize_nodes leaves them. `query_attributes` null raises
// ApplicationException "QUERY-ATTRIBUTES-REQUIRED".
std::vector<std::string> rewrite_features_agg_transform(datamodel::LocalFeatures &local_features,
                                                        const datamodel::QueryAttributes *query_attributes);

}  // namespace tarnwick::translator::rewrites
