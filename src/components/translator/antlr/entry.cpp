// Feature extraction entry.
#include "components/translator/antlr/entry.h"

#include "components/orchestrator/services.h"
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

  GetFeatureDetailsFromAntlrActionsOutput out{values, std::move(built.ids_to_feature_names),
                                              std::move(built.ids_to_exprs), built.local_features};
  shared::add_output_data("get_feature_details_from_antlr_actions",
                          Value(ValueMap{{"antlr_features", values},
                                         {"ids_to_feature_names", out.ids_to_feature_names_value()},
                                         {"ids_to_exprs", out.ids_to_exprs_value()},
                                         {"local_features", Value(out.local_features)}}));
  return out;
}

Value GetFeatureDetailsFromAntlrActionsOutput::ids_to_feature_names_value() const {
  ValueMap names;
  names.reserve(ids_to_feature_names.size());
  for (const auto &[id, name] : ids_to_feature_names) names.set(id, Value(name));
  return Value(std::move(names));
}

Value GetFeatureDetailsFromAntlrActionsOutput::ids_to_exprs_value() const {
  ValueMap exprs;
  exprs.reserve(ids_to_exprs.size());
  for (const auto &[id, expr] : ids_to_exprs) exprs.set(id, Value(expr));
  return Value(std::move(exprs));
}

void register_feature_extraction_component() {
  orchestrator::registration_table().get_feature_details_from_antlr_actions.bind(
      [](const parser::AntlrActions &actions, const Value &global_properties, bool skip_namespace_resolution) {
        auto out = get_feature_details_from_antlr_actions(actions, global_properties, skip_namespace_resolution);
        auto record = std::make_shared<orchestrator::GetFeatureDetailsFromAntlrActionsOutput>();
        record->antlr_features = out.antlr_features;
        record->ids_to_feature_names = out.ids_to_feature_names_value();
        record->ids_to_exprs = out.ids_to_exprs_value();
        record->local_features = out.local_features;
        return record;
      });
}

}  // namespace tarnwick::translator::antlr
