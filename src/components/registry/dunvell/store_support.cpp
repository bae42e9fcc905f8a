// Helpers shared by the store's change operations.
#include "components/registry/dunvell/store_support.h"

#include "shared/context_vars.h"
#include "shared/pyrepr.h"

namespace tarnwick::registry::detail {

// Reads the identity whether it is held as a map or as an object with attributes. A field that is
// missing, or whose value is not a string, becomes an empty string instead of an error, so an id
// held as the number 7 yields "" and not "7".
Changer current_changer() {
  Value identity = shared::get_current_identity_required();
  auto field = [&](const char *name) -> std::string {
    std::optional<Value> v;
    if (identity.is_map()) {
      if (const Value *p = identity.as_map().find(name)) v = *p;
    } else if (identity.is_object() && identity.as_object()) {
      v = identity.as_object()->get_attr(name);
    }
    return v && v->is_string() ? v->as_string() : "";
  };
  return Changer{field("id"), field("project_id")};
}

const shared::log::Logger &store_logger() {
  static const auto &logger = shared::log::get_logger("components.registry.dunvell");
  return logger;
}

Value results_value(const ChangeResults &results) {
  shared::ValueMap out;
  // Each entry pairs a status with a second value: ("created", "x") under the name "a" becomes
  // {"a": ["created", "x"]}.
  for (const auto &[name, result] : results.entries())
    if (!result.first.empty())
      out.set(name, Value(shared::ValueList{Value(result.first), Value(result.second)}));
  return Value(std::move(out));
}

Value detail(const Value &details, const char *key) {
  if (!details.is_map()) return Value();
  const Value *v = details.as_map().find(key);
  return v ? *v : Value();
}

}  // namespace tarnwick::registry::detail
