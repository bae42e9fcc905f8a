// Helpers shared by the feature-graph rewrites.
//
// Every rewrite takes the request's local-features set and changes that
// very set: it enters generated features, replaces entries, edits a
// feature's function or parameters on the feature itself, and removes
// names. The hub method of a rewrite's name runs it on the set itself, never
// on a copy laid back afterwards: an overlay only deletes through an empty
// feature, so a copy would bring back every name the rewrite removed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// The entries of `set.all_items()` (the named features, then the unnamed
// dependencies the set does not hold by name, breadth first) whose feature
// is held and `wanted`, in that order. A rewrite that changes a few kinds
// of feature walks these alone, and no copy of the other entries is made.
template <class Wanted>
std::vector<datamodel::FeatureDict::Entry> all_items_where(const datamodel::LocalFeatures &set, Wanted wanted) {
  std::vector<datamodel::FeatureDict::Entry> out;
  // Unnamed dependencies met, in the order all_items() lists them; the
  // names are views of the holders' maps, which the set keeps alive.
  std::vector<std::pair<std::string_view, const datamodel::FeaturePtr *>> unnamed;
  std::unordered_set<std::string_view> added;
  auto meet = [&](const datamodel::FeaturePtr &f) {
    for (const auto &[n, dep] : f->unnamed_dependencies)
      if (!set.contains(n) && added.insert(n).second) unnamed.emplace_back(n, &dep);
  };
  for (const auto &[name, f] : set.items()) {
    if (!f) continue;
    if (wanted(*f)) out.emplace_back(name, f);
    if (!f->unnamed_dependencies.empty()) meet(f);
  }
  for (size_t i = 0; i < unnamed.size(); ++i) {
    const datamodel::FeaturePtr f = *unnamed[i].second;
    if (!f) continue;
    if (wanted(*f)) out.emplace_back(std::string(unnamed[i].first), f);
    if (!f->unnamed_dependencies.empty()) meet(f);
  }
  return out;
}

// A test of all_items_where: the feature's function is `function`.
struct FunctionIs {
  std::string_view function;
  bool operator()(const datamodel::Feature &f) const { return f.function == function; }
};
inline FunctionIs function_is(std::string_view function) { return FunctionIs{function}; }

// The same walk for one function: on a set reading a map lent by the
// request's base, a walk that found no such feature there is not made
// again (see lent_walks.h).
std::vector<datamodel::FeatureDict::Entry> all_items_where(const datamodel::LocalFeatures &set, FunctionIs wanted);

// Whether some entry of `set.all_items()` holds a feature that is `wanted`.
template <class Wanted>
bool any_item_where(const datamodel::LocalFeatures &set, Wanted wanted) {
  return !all_items_where(set, wanted).empty();
}


// A new set: `local_features` with `local_features_overwrite` laid over it.
// The overlay's feature wins for every name it holds; a name whose chosen
// feature is empty (no function) is left out, which is how an overlay
// deletes. Order is the union's (the first set's names, then the overlay's
// new ones). Neither input changes; the features are shared, not copied.
// The parameter `param_name` of a feature taken from the set's snapshot
// (possibly an unnamed dependency the set does not hold by name); a missing
// parameter raises ApplicationException "PARAM-NOT-FOUND" as the lookup's
// get_feature_param does.
datamodel::ExprPtr own_param(const std::string &feature_name, const datamodel::Feature &feature,
                             std::string_view param_name);

// `name` as written into generated SQL: unchanged when it is a plain
// identifier (ASCII letter or "_", then letters, digits, "_"), otherwise
// quoted for the dialect, so that no name can change the statement.
std::string sql_name(const std::string &name, shared::LanguageEnum language);

datamodel::LocalFeaturesPtr merge_feature_rewrites(const datamodel::LocalFeatures &local_features,
                                                   const datamodel::LocalFeatures &local_features_overwrite);

}  // namespace tarnwick::translator::rewrites
