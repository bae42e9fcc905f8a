// The identity of a request (see bravik.h).
#include "shared/bravik.h"

#include "shared/pyrepr.h"

namespace tarnwick::shared {

std::shared_ptr<Bravik> Bravik::local() { return std::make_shared<Bravik>("local", "local", true); }

Value Bravik::to_json() const {
  return Value::map({{"id", id_}, {"project_id", project_id_}, {"allow_persistence", persistence_allowed_}});
}

std::string Bravik::repr() const {
  return "Bravik(id=" + py_repr_str(id_) + ", project_id=" + py_repr_str(project_id_) + ")";
}

// Both callables capture `self`, a shared pointer, so the identity stays alive as long as the host
// holds the method. Taking it needs an object already owned by a shared_ptr, as local() makes it;
// a Bravik on the stack would throw std::bad_weak_ptr for every name but the two plain fields.
std::optional<Value> Bravik::get_attr(std::string_view name) const {
  if (name == "id") return Value(id_);
  if (name == "project_id") return Value(project_id_);
  auto self = std::static_pointer_cast<const Bravik>(shared_from_this());
  if (name == "allow_persistence")
    return Value::callable("allow_persistence", [self](const CallArgs &) { return Value(self->allow_persistence()); });
  if (name == "to_json")
    return Value::callable("to_json", [self](const CallArgs &) { return self->to_json(); });
  return std::nullopt;
}

bool identity_allows_persistence(const Value &identity) {
  // The engine's own type answers first and directly, without building a callable.
  if (auto own = identity.object_as<Bravik>()) return own->allow_persistence();
  if (identity.is_map()) {
    const Value *entry = identity.as_map().find("allow_persistence");
    // In a mapping only the boolean true allows: an entry of 1 or "yes" gives false, whereas a
    // method's answer below is judged by its truthiness.
    return entry && entry->is_bool() && entry->as_bool();
  }
  if (!identity.is_object() || !identity.as_object()) return false;
  const std::optional<Value> method = identity.as_object()->get_attr("allow_persistence");
  if (!method || !method->is_object() || !method->as_object() || !method->as_object()->is_callable()) return false;
  // The host's truth of the answer, as `if identity.allow_persistence():`.
  return method->as_object()->call(CallArgs{}).truthy();
}

}  // namespace tarnwick::shared
