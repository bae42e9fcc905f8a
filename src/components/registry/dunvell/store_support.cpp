// Helpers shared by the store's change operations.
#include "components/registry/dunvell/store_support.h"

#include "shared/context_vars.h"
#include "shared/pyrepr.h"

namespace tarnwick::registry::detail {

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

std::string py_list(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + shared::py_repr_str(items[i]);
  return out + "]";
}

std::string py_set(const std::set<std::string> &items) {
  if (items.empty()) return "set()";
  std::string out = "{";
  bool first = true;
  for (const std::string &item : items) {
    out += (first ? "" : ", ") + shared::py_repr_str(item);
    first = false;
  }
  return out + "}";
}

Value results_value(const ChangeResults &results) {
  shared::ValueMap out;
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
