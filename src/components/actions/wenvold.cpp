// The definition-changes action: so far, the work lists' read and the pass
// through of requests that change no definition.
#include "components/actions/wenvold.h"

#include "components/parser/antlr/models.h"

namespace tarnwick::actions {

using shared::CorvexActionType;

namespace {

// Whether CREATE marked a feature of the request's local set persistent.
bool has_persistent_feature(const orchestrator::StatementActionArgs &args) {
  if (!args.feature_details || !args.feature_details->local_features) return false;
  for (const auto &[name, feature] : args.feature_details->local_features->items()) {
    const shared::Value *mode = feature->properties.is_map() ? feature->properties.as_map().find("mode_temporary")
                                                             : nullptr;
    if (mode && mode->is_string() && mode->as_string() == "PERSISTENT") return true;
  }
  return false;
}

}  // namespace

void wenvold(const orchestrator::StatementActionArgs &args) {
  const bool changes = args.actions && args.actions->includes_any({CorvexActionType::DROP_FEATURE,
                                                                   CorvexActionType::DROP_FEATURES,
                                                                   CorvexActionType::ALTER_FEATURE,
                                                                   CorvexActionType::ALTER_FEATURES});
  if (!changes && !has_persistent_feature(args)) return;
  orchestrator::raise_component_not_registered("wenvold", orchestrator::component::kDefinitionChanges);
}

void register_definition_changes_component() { orchestrator::registration_table().wenvold.bind(&wenvold); }

}  // namespace tarnwick::actions
