// The overlay of one local-features set over another.
#include "components/translator/rewrites/utils.h"

#include "components/registry/features_error_codes.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::rewrites {

using datamodel::FeatureDict;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;

datamodel::ExprPtr own_param(const std::string &feature_name, const datamodel::Feature &feature,
                             std::string_view param_name) {
  if (const datamodel::ExprPtr *e = feature.params.find(param_name)) return *e;
  throw shared::ApplicationException(registry::codes::kParamNotFound,
                                     "get_feature_param: param_name=" + shared::py_repr_str(param_name) +
                                         " of feature_name=" + shared::py_repr_str(feature_name) +
                                         " not found in feature.params.keys()=" +
                                         shared::py_repr_dict_keys(feature.params.keys()));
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
    if (!chosen || chosen->is_empty()) continue;
    result.set(name, chosen);
  }
  return std::make_shared<LocalFeatures>(std::move(result));
}

}  // namespace tarnwick::translator::rewrites
