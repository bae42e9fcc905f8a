// Reflection of the extraction record for the host and the JSON writer.
#include "components/orchestrator/feature_details.h"

#include <string_view>
#include <unordered_set>

namespace tarnwick::orchestrator {

using shared::Value;

// Exposes the extraction record by attribute name and counts the bindings its features reach.
// to_dict is built on the other two lookups: it walks attribute_names and fetches each value
// through get_attr. A null local_features reads as a null value, while an unknown name gives
// nullopt.
std::optional<Value> GetFeatureDetailsFromAntlrActionsOutput::get_attr(std::string_view name) const {
  if (name == "antlr_features") return antlr_features;
  if (name == "ids_to_feature_names") return ids_to_feature_names;
  if (name == "ids_to_exprs") return ids_to_exprs;
  if (name == "local_features") return local_features ? Value(local_features) : Value();
  if (name == "to_dict") {
    // The callable holds its own share of the record, so it stays usable after the caller lets go.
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
  // Dereferences unchecked, so each listed name needs a branch in get_attr.
  for (const std::string &name : attribute_names()) out.set(name, *get_attr(name));
  return Value(std::move(out));
}

namespace {

bool is_binding_for_cross(std::string_view function) {
  // The rest must match exactly: BIND_SQL_OR leaves SQL_OR and counts, BIND_SQLX does not.
  if (!function.starts_with("BIND_")) return false;
  function.remove_prefix(5);
  return function == "VALUES" || function == "COLUMNS" || function == "SQL" || function == "SQL_OR";
}

}  // namespace

int64_t count_bindings_for_cross(const datamodel::LocalFeatures &set) {
  int64_t count = 0;
  std::vector<const datamodel::Feature *> queue;
  queue.reserve(set.size());
  for (const auto &[name, f] : set.items()) {
    queue.push_back(f.get());
    if (f && is_binding_for_cross(f->function)) ++count;
  }
  std::unordered_set<std::string_view> added;
  // Indexed because the queue grows, and may reallocate, during the walk.
  for (size_t i = 0; i < queue.size(); ++i) {
    const datamodel::Feature *f = queue[i];
    if (!f) continue;
    for (const auto &[n, dep] : f->unnamed_dependencies) {
      // Set members were counted above; the insert test counts a shared dependency once and ends
      // cycles.
      if (set.contains(n) || !added.insert(n).second) continue;
      queue.push_back(dep.get());
      if (dep && is_binding_for_cross(dep->function)) ++count;
    }
  }
  return count;
}

}  // namespace tarnwick::orchestrator
