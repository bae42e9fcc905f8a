// Reflection of the extraction record for the host and the JSON writer.
#include "components/orchestrator/feature_details.h"

namespace tarnwick::orchestrator {

using shared::Value;

std::optional<Value> GetFeatureDetailsFromAntlrActionsOutput::get_attr(std::string_view name) const {
  if (name == "antlr_features") return antlr_features;
  if (name == "ids_to_feature_names") return ids_to_feature_names;
  if (name == "ids_to_exprs") return ids_to_exprs;
  if (name == "local_features") return local_features ? Value(local_features) : Value();
  if (name == "to_dict") {
    auto self = std::static_pointer_cast<const GetFeatureDetailsFromAntlrActionsOutput>(shared_from_this());
    return Value::callable("to_dict", [self](const shared::CallArgs &) { return self->to_dict(); });
  }
  return std::nullopt;
}

std::vector<std::string> GetFeatureDetailsFromAntlrActionsOutput::attribute_names() const {
  return {"antlr_features", "ids_to_feature_names", "ids_to_exprs", "local_features"};
}

Value GetFeatureDetailsFromAntlrActionsOutput::to_dict() const {
  shared::ValueMap out;
  for (const std::string &name : attribute_names()) out.set(name, *get_attr(name));
  return Value(std::move(out));
}

}  // namespace tarnwick::orchestrator
