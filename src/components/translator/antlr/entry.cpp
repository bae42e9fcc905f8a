// Feature extraction entry.
#include "components/translator/antlr/entry.h"

#include "components/translator/antlr/absolute_names.h"
#include "components/translator/antlr/collect.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"

namespace tarnwick::translator::antlr {

GetFeatureDetailsFromAntlrActionsOutput get_feature_details_from_antlr_actions(
    const parser::AntlrActions &antlr_actions, const Value &used_global_properties, bool skip_namespace_resolution) {
  if (!used_global_properties.is_map()) throw shared::TypeError("used_global_properties must be a dict");
  Value values(get_antlr_features_from_antlr_actions(antlr_actions.actions, used_global_properties));
  if (!skip_namespace_resolution) add_absolute_names_to_antlr_features(values);
  FeaturesFromAntlr built = get_features_from_antlr_features(values, {});

  ValueMap names, exprs;
  for (const auto &[id, name] : built.ids_to_feature_names) names.set(id, Value(name));
  for (const auto &[id, expr] : built.ids_to_exprs) exprs.set(id, Value(expr));
  shared::add_output_data("get_feature_details_from_antlr_actions",
                          Value(ValueMap{{"antlr_features", values},
                                         {"ids_to_feature_names", Value(std::move(names))},
                                         {"ids_to_exprs", Value(std::move(exprs))},
                                         {"local_features", Value(built.local_features)}}));
  return {values, std::move(built.ids_to_feature_names), std::move(built.ids_to_exprs), built.local_features};
}

void register_feature_extraction_component() {
  // services.get_feature_details_from_antlr_actions = &get_feature_details_from_antlr_actions;
}

}  // namespace tarnwick::translator::antlr
