// The registry store of the current request as a RegistryLookup: a store
// written in C++ is used as it is; any other host object placed in the
// request (a Python store with get_feature and is_feature) is called through
// the host-object protocol.
#pragma once

#include <memory>

#include "components/registry/registry_lookup.h"
#include "shared/value.h"

namespace tarnwick::registry {

// nullptr when the request has no store.
std::shared_ptr<const RegistryLookup> current_registry_lookup();
// `store` as a RegistryLookup (nullptr for null).
std::shared_ptr<const RegistryLookup> registry_lookup_of(const shared::Value &store);

}  // namespace tarnwick::registry
