// Aggregation-in-transform rewrite.
#include "components/translator/rewrites/rewrite_features_agg_transform.h"

#include "components/translator/rewrites/error_codes.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using shared::Value;
using shared::ValueMap;

// The first occurrence of a name keeps its place and empty names are dropped: "a", "", "b", "a"
// gives "a", "b".
std::vector<std::string> _sanitize_nodes(const std::vector<std::string> &feature_names) {
  std::vector<std::string> out;
  for (auto &name : shared::deduplicate_preserve_order(feature_names))
    if (!name.empty()) out.push_back(std::move(name));
  return out;
}

namespace {

// A value that has no text adds an empty name, which _sanitize_nodes removes later.
void append_values(std::vector<std::string> &out, const ExprPtr &expr, const datamodel::LocalFeatures &lf) {
  for (const Value &v : expr->get_inner_values(&lf)) {
    const std::string *text = v.string_like();
    out.push_back(text ? *text : "");
  }
}

}  // namespace

// Moves the query's grouping and filter into every aggregate, then returns the names of the
// features the query itself refers to. The attributes must be given and must hold a select
// expression; where, having and order_by may be null or empty.
std::vector<std::string> rewrite_features_agg_transform(datamodel::LocalFeatures &local_features,
                                                        const datamodel::QueryAttributes *query_attributes) {
  if (!query_attributes)
    throw shared::ApplicationException(codes::kQueryAttributesRequired,
                                       "rewrite_features_agg_transform needs the attributes of the query it rewrites");
  const datamodel::QueryAttributes &q = *query_attributes;
  bool has_aggregate = false;
  for (const auto &[name, feature] : local_features.items()) {
    if (!feature || !datamodel::is_aggregate_function(feature->function)) continue;
    has_aggregate = true;
    // The edits go to a copy of the parameter map, and the set is changed through
    // update_feature_property.
    datamodel::ExprMap params = local_features.get(name)->params;
    // The query's group_by and where replace any that the aggregate already carried.
    params.set("group_by", q.group_by);
    params.set("where", q.where);
    ValueMap as_values;
    for (const auto &[p, e] : params) as_values.set(p, Value(e));
    local_features.update_feature_property(name, "params", Value(std::move(as_values)));
  }
  // Without any aggregate nothing would carry the grouping, so a sum of the constant 1 is added to
  // hold it.
  if (!has_aggregate)
    local_features.set(kFakeAggregationMetric,
                       datamodel::create_feature_or_raise(ValueMap{
                           {"name", Value(kFakeAggregationMetric)},
                           {"function", Value("AGG_SUM")},
                           {"params", Value(ValueMap{{"expr", Value(datamodel::Expression::LiteralBigint(1))},
                                                     {"group_by", Value(q.group_by)},
                                                     {"where", Value(datamodel::Expression::Empty())}})},
                       }));

  // Names are gathered in the order select, where, having, order_by, and a repeated name keeps its
  // first position. Where and having each name one feature, while select and order_by are lists.
  std::vector<std::string> nodes;
  append_values(nodes, q.select, local_features);
  if (q.where && q.where->is_not_empty()) nodes.push_back(q.where->get_value_feature_name());
  if (q.having && q.having->is_not_empty()) nodes.push_back(q.having->get_value_feature_name());
  if (q.order_by && q.order_by->is_not_empty()) append_values(nodes, q.order_by, local_features);
  return _sanitize_nodes(nodes);
}

}  // namespace tarnwick::translator::rewrites
