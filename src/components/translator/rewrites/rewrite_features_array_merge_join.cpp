// Array merge join rewrite.
#include "components/translator/rewrites/rewrite_features_array_merge_join.h"

#include "components/registry/features.h"
#include "components/translator/dependencies.h"

namespace tarnwick::translator::rewrites {

// Finds the INPUT features that an array merge join rests on and hands them to it as keys. The
// rewrite first collects the joins, then swaps in the set's own writable records, and only then
// asks this helper for each join's inputs, because that lookup can change the set. The starting
// feature is a candidate like its upstream ones, so a name that is itself an INPUT yields itself
// first.
std::vector<std::string> get_input_features_from_dependencies(const std::string &feature_name,
                                                              datamodel::LocalFeatures &local_features) {
  std::vector<std::string> candidates{feature_name};
  for (auto &n : get_upstream_dependencies(std::vector<std::string>{feature_name}, local_features, nullptr, true))
    candidates.push_back(std::move(n));
  std::vector<std::string> out;
  for (auto &name : candidates)
    if (registry::get_feature_function(name, local_features) == "INPUT") out.push_back(std::move(name));
  return out;
}

void rewrite_features_array_merge_join(datamodel::LocalFeatures &local_features) {
  // The closure may load registry features into the set: walk a copy.
  std::vector<datamodel::FeatureDict::Entry> entries;
  for (const auto &entry : local_features.items())
    if (entry.second && entry.second->function == "ARRAY_MERGE_JOIN_FN") entries.push_back(entry);
  // Each is given its keys: the set's own records, not those it may share.
  for (auto &entry : entries) entry.second = local_features.writable(entry.first);
  for (const auto &[name, feature] : entries) {
    // The entry now holds whatever `writable` returned, so it is checked again before its params
    // are touched.
    if (!feature || feature->function != "ARRAY_MERGE_JOIN_FN") continue;
    const std::vector<std::string> inputs = get_input_features_from_dependencies(name, local_features);
    // A join with no INPUT upstream still gets `feature_keys`, built from an empty list.
    feature->params.set("feature_keys", datamodel::feature_names_to_expr(inputs));
    local_features.intermediary_nodes.insert(local_features.intermediary_nodes.end(), inputs.begin(), inputs.end());
  }
}

void rewrite_external_ml(datamodel::LocalFeatures &) {}

}  // namespace tarnwick::translator::rewrites
