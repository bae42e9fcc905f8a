// The two lists that the query writer reads from a local feature set: the
// features that need a place of their own in the plan (intermediary nodes)
// and those that must be computed alone in their layer (isolated features).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::query {

// (intermediary_nodes, isolated_features), each cleaned by _sanitize_nodes.
// `options` holding "transform_a" makes every feature an intermediary.
std::pair<std::vector<std::string>, std::vector<std::string>> compute_intermediary_and_isolated_features(
    const datamodel::LocalFeatures &local_features, const std::vector<std::string> &options = {});

// The same two lists as views of the set's names (and of the names the rules
// made on the way, which `held` keeps), read while the set stays as it is:
// for a caller that only compares them.
struct CollectedNameViews {
  std::vector<std::string_view> intermediary, isolated;
  std::shared_ptr<const void> held;
};
CollectedNameViews collect_intermediary_and_isolated_names(const datamodel::LocalFeatures &local_features,
                                                           const std::vector<std::string> &options = {});

// Whether `function` is declared an aggregate (of the GROUP_BY category)
// under the declarations in force, as the rules above read it: kept per
// thread with the rest of each function's rules.
bool is_declared_aggregate(std::string_view function);

// The names the set holds, in order, each once.
std::vector<std::string> _sanitize_nodes(const std::vector<std::string> &feature_names,
                                         const datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::query
