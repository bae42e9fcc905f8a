// The overlay of one local-features set over another.
#include "components/translator/rewrites/utils.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "components/registry/features_error_codes.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::rewrites {

using datamodel::FeatureDict;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;

// Looks up a feature's parameters, walks a feature set for one function, writes names for SQL and
// lays one feature set over another. The walk keeps a note per thread of each function it did not
// find in a lent set, so that a repeated fruitless walk ends early. The overlay builds a new set
// from the union of both inputs and drops the names whose feature turns out empty.
datamodel::ExprPtr own_param(const std::string &feature_name, const datamodel::Feature &feature,
                             std::string_view param_name) {
  if (const datamodel::ExprPtr *e = feature.params.find(param_name)) return *e;
  throw shared::ApplicationException(registry::codes::kParamNotFound,
                                     "get_feature_param: param_name=" + shared::py_repr_str(param_name) +
                                         " of feature_name=" + shared::py_repr_str(feature_name) +
                                         " not found in feature.params.keys()=" +
                                         shared::py_repr_dict_keys(feature.params.keys()));
}

std::vector<FeatureDict::Entry> all_items_where(const LocalFeatures &set, FunctionIs wanted) {
  // One slot per function asked for, noted only when the walk found none:
  // the slot holds no record. The rewrites ask for a handful of functions,
  // so the slots are a short list searched by name, with no key to build.
  thread_local std::vector<std::pair<std::string, datamodel::LentWalkSlot>> slots;
  const bool lent = set.reads_lent_storage();
  datamodel::LentWalkSlot *slot = nullptr;
  // A set that does not read lent storage leaves slot null, so it is walked in full and nothing is
  // noted.
  if (lent) {
    auto it = std::find_if(slots.begin(), slots.end(), [&](const auto &s) { return s.first == wanted.function; });
    if (it == slots.end()) it = slots.emplace(slots.end(), std::string(wanted.function), datamodel::LentWalkSlot());
    slot = &it->second;
    if (slot->find(set, 0)) return {};
  }
  // The explicit template argument picks the header's template; a plain call would prefer this
  // overload and recurse without end.
  std::vector<FeatureDict::Entry> out = all_items_where<FunctionIs>(set, wanted);
  if (slot && out.empty()) {
    // The pointer only marks that a walk came back empty; the false behind it is not read here.
    static const std::shared_ptr<const void> kNone = std::make_shared<const bool>(false);
    slot->note(set, 0, kNone);
  }
  return out;
}

std::string sql_name(const std::string &name, shared::LanguageEnum language) {
  return datamodel::is_plain_sql_name(name) ? name : datamodel::quote_identifier(name, language);
}

datamodel::LocalFeaturesPtr merge_feature_rewrites(const LocalFeatures &local_features,
                                                   const LocalFeatures &local_features_overwrite) {
  const datamodel::LocalFeaturesPtr merged = local_features.union_with(local_features_overwrite);
  FeatureDict result;
  for (const auto &[name, feature] : merged->items()) {
    FeaturePtr chosen = local_features_overwrite.get(name);
    if (!chosen) chosen = feature;
    // An empty feature is still a non-null pointer, so it wins over the union's feature and is
    // dropped here. With a and b below, and an empty b and a new c on top, a and c remain.
    if (!chosen || chosen->is_empty()) continue;
    result.set(name, chosen);
  }
  return std::make_shared<LocalFeatures>(std::move(result));
}

}  // namespace tarnwick::translator::rewrites
