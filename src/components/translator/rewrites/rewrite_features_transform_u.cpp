// TRANSFORM_U key rewrite.
#include "components/translator/rewrites/rewrite_features_transform_u.h"

#include <algorithm>
#include <iterator>

#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/rewrites/error_codes.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::rewrites {

namespace {

// Gives TRANSFORM_U features their key in two passes: the matching entries are first copied out
// and swapped for writable records, then each one tries BY, the inputs behind it and constancy, in
// that order, and stops at the first that answers. The constancy test is a plain match of function
// names against the table below, so a function that is not listed counts as constant. When none of
// the three answers, the throw ends the loop, and features handled earlier keep the keys they were
// given.
const char *const kNonConstant[] = {"INPUT",
                                    "UNNEST",
                                    "BIND_VALUES",
                                    "BIND_SQL",
                                    "BIND_SQL_OR",
                                    "BIND_COLUMNS",
                                    "EXTERNAL_SQL",
                                    "EXTERNAL_COLUMNS",
                                    "EXTERNAL_SQL_QUERY",
                                    "EXTERNAL_VIEW_QUERY",
                                    "EXTERNAL_VIEW",
                                    "EXTERNAL_VIEW_EXTRACT",
                                    "EXTERNAL_WITH_BINDINGS",
                                    "EXTERNAL_REDIS"};

bool non_constant(const std::string &function) {
  return std::any_of(std::begin(kNonConstant), std::end(kNonConstant), [&](const char *f) { return function == f; });
}

// Besides the parameter, the keys are appended to the set's intermediary nodes, with no check for
// names already there. An empty list still writes `feature_keys`, but adds no node.
void set_keys(datamodel::Feature &feature, datamodel::LocalFeatures &set, const std::vector<std::string> &keys) {
  feature.params.set("feature_keys", datamodel::feature_names_to_expr(keys));
  set.intermediary_nodes.insert(set.intermediary_nodes.end(), keys.begin(), keys.end());
}

}  // namespace

bool is_constant_context(const std::string &feature_name, datamodel::LocalFeatures &local_features) {
  for (const auto &name : get_upstream_dependencies(std::vector<std::string>{feature_name}, local_features, nullptr, true))
    if (non_constant(registry::get_feature_function(name, local_features))) return false;
  // The feature's own function is tested apart from its upstream, so a source that is itself an
  // INPUT is rejected whatever the dependency list holds.
  return !non_constant(registry::get_feature_function(feature_name, local_features));
}

void rewrite_features_transform_u(datamodel::LocalFeatures &local_features) {
  // The closures may load registry features into the set: walk a copy.
  std::vector<datamodel::FeatureDict::Entry> entries;
  for (const auto &entry : local_features.items())
    if (entry.second && entry.second->function == "TRANSFORM_U") entries.push_back(entry);
  // Each is given its keys: the set's own records, not those it may share.
  for (auto &entry : entries) entry.second = local_features.writable(entry.first);
  for (const auto &[name, feature] : entries) {
    // The records were swapped after the first filter, so null and function are tested again
    // before use.
    if (!feature || feature->function != "TRANSFORM_U") continue;
    const datamodel::ExprPtr by = registry::get_feature_param(name, "by", local_features);
    // An explicit BY wins outright: with BY OC the keys are just OC, and the inputs are not looked
    // up.
    if (!registry::is_empty_expr_universal(by, local_features)) {
      set_keys(*feature, local_features, {by->get_value_feature_name()});
      continue;
    }
    // Without a FROM the transformation reads nothing that could key it (and
    // its dependency rule has no source to follow).
    const datamodel::ExprPtr from = registry::get_feature_param(name, "from", local_features);
    if (from->is_not_empty()) {
      const std::vector<std::string> inputs = get_input_features_from_dependencies(name, local_features);
      if (!inputs.empty()) {
        set_keys(*feature, local_features, inputs);
        continue;
      }
    }
    // Reached with a FROM only when no inputs were found. That alone does not prove constancy:
    // data coming from EXTERNAL_SQL can have no INPUT behind it, and it must end in the error
    // below.
    if (from->is_not_empty() && is_constant_context(from->get_value_identifier(), local_features)) {
      set_keys(*feature, local_features, {});
      continue;
    }
    throw shared::UserException(codes::kTransformMissingAggregationKey,
                                "No clear key was found in the dependency chain of the TRANSFORM function. Please "
                                "specify the key explicitly using the BY clause.");
  }
}

}  // namespace tarnwick::translator::rewrites
