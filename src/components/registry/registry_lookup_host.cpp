// Adapter from a host object in the registry-store slot to RegistryLookup.
#include "components/registry/registry_lookup_host.h"

#include "datamodel/misc/record.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::registry {

namespace {

// Lets lookup code read features from whatever store the request holds, through one interface.
// registry_lookup_of returns null for no store, the store itself when it already is a
// RegistryLookup, and otherwise this adapter, whose two lookups go through call() to the store's
// method of the same name.
class HostObjectRegistryLookup : public RegistryLookup {
 public:
  explicit HostObjectRegistryLookup(shared::Value store) : store_(std::move(store)) {}

  datamodel::FeaturePtr get_feature(const std::string &name) const override {
    shared::Value r = call("get_feature", name);
    if (r.is_null()) return nullptr;
    if (auto f = r.object_as<datamodel::Feature>()) return f;
    // Null means the feature is not stored; a result of another type is an error, not a miss.
    throw shared::TypeError("registry store get_feature(" + name + ") returned a " + kind_name(r) +
                            ", not a Feature or None");
  }
  bool is_feature(const std::string &name) const override { return call("is_feature", name).truthy(); }
  // Reports the wrapped store's type, so the adapter does not show.
  std::string type_name() const override { return store_type(); }

 private:
  static std::string kind_name(const shared::Value &v) {
    if (v.is_object() && v.as_object()) return v.as_object()->type_name();
    return v.is_string() ? "str" : v.is_list() ? "list" : v.is_map() ? "dict" : "value";
  }
  std::string store_type() const { return kind_name(store_); }

  // The method is looked up on each call, and one that is absent or not callable raises the same
  // AttributeError.
  shared::Value call(const char *method, const std::string &name) const {
    std::optional<shared::Value> fn;
    if (store_.is_object() && store_.as_object()) fn = store_.as_object()->get_attr(method);
    if (!fn || !fn->is_object() || !fn->as_object() || !fn->as_object()->is_callable())
      throw datamodel::AttributeError("'" + store_type() + "' object has no attribute '" + method + "'");
    shared::CallArgs args;
    args.positional.push_back(shared::Value(name));
    return fn->as_object()->call(args);
  }

  shared::Value store_;
};

}  // namespace

std::shared_ptr<const RegistryLookup> registry_lookup_of(const shared::Value &store) {
  if (store.is_null()) return nullptr;
  if (auto direct = store.object_as<RegistryLookup>()) return direct;
  // The methods are not checked here: a store lacking them fails at its first lookup.
  return std::make_shared<HostObjectRegistryLookup>(store);
}

std::shared_ptr<const RegistryLookup> current_registry_lookup() { return registry_lookup_of(shared::get_registry_store()); }

}  // namespace tarnwick::registry
