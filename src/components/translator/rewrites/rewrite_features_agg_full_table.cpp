// Full-table aggregation rewrite.
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "components/registry/features.h"
#include "datamodel/functions/lookups.h"
#include "shared/alphanum_hash.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueMap;

std::string feature_to_feature_ref(const std::string &feature_name) {
  return "FEATURE_OR_FIELD_" + shared::alphanum_hash(feature_name);
}

std::string _group_by_to_group_by_ref(const ExprPtr &group_by, const LocalFeatures &local_features) {
  std::vector<std::string> names;
  if (group_by)
    for (const ExprPtr &e : group_by->get_inner_exprs(&local_features)) {
      const Value v = e->get_value();
      const std::string *text = v.string_like();
      names.push_back(text ? *text : shared::py_str(v));
    }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto &n : names) joined += (joined.empty() ? "" : ", ") + n;
  return shared::alphanum_hash(joined);
}

namespace {

struct Grouping {
  std::string ref;
  ExprPtr group_by;
  std::vector<std::string> members;
};

FeaturePtr make(const std::string &name, const char *function, ValueMap params) {
  return datamodel::create_feature_or_raise(
      ValueMap{{"name", Value(name)}, {"function", Value(function)}, {"params", Value(std::move(params))}});
}

}  // namespace

void rewrite_features_agg_full_table(LocalFeatures &local_features) {
  std::vector<Grouping> groupings;
  std::unordered_map<std::string, size_t> by_ref;
  for (const auto &[name, feature] : local_features.items()) {
    if (!feature) continue;
    const std::string function = registry::get_feature_function(name, local_features);
    if (function != "AGGREGATE" && !datamodel::is_aggregate_function(function)) continue;
    ExprPtr group_by = registry::get_feature_param(name, "group_by", local_features);
    const std::string ref = _group_by_to_group_by_ref(group_by, local_features);
    auto [it, fresh] = by_ref.try_emplace(ref, groupings.size());
    if (fresh) groupings.push_back(Grouping{ref, nullptr, {}});
    Grouping &g = groupings[it->second];
    g.group_by = std::move(group_by);  // the later member's expression stands
    g.members.push_back(name);
  }

  for (const Grouping &g : groupings) {
    if (g.members.size() < 2) continue;
    std::vector<std::pair<std::string, FeaturePtr>> copies;
    std::vector<ExprPtr> literals;
    for (const auto &member : g.members) {
      FeaturePtr copy = local_features.get(member)->model_copy();
      copy->name = feature_to_feature_ref(member);
      literals.push_back(datamodel::Expression::LiteralFeature(copy));
      copies.emplace_back(copy->name, std::move(copy));
    }
    const std::string aggregate_name = "AGGREGATE_" + g.ref;
    local_features.set(aggregate_name,
                       make(aggregate_name, "AGGREGATE",
                            ValueMap{{"group_by", Value(g.group_by)},
                                     {"features", Value(ExprPtr(std::make_shared<datamodel::ArrayExpr>(literals)))}}));
    for (auto &[ref, copy] : copies) local_features.set(ref, copy);
    int64_t position = 0;
    for (const auto &member : g.members)
      local_features.set(member, make(member, "EXTRACT",
                                      ValueMap{{"base", Value(datamodel::Expression::Identifier(aggregate_name))},
                                               {"fields", Value(datamodel::Expression::Empty())},
                                               {"positions", Value(datamodel::Expression::LiteralBigint(++position))},
                                               {"as_fields", Value(datamodel::Expression::Empty())},
                                               {"mode", Value(datamodel::Expression::LiteralVarchar("FUNCTION"))}}));
  }
}

}  // namespace tarnwick::translator::rewrites
