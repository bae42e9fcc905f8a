// What feature lookup needs of the registry store that the host places in
// the request (the context's registry store slot): read one feature by its
// absolute name, and ask whether a name is stored. Store backends implement
// this; any other host object in the slot with the same two methods is
// called through the host-object protocol by an adapter of the lookup.
#pragma once

#include <string>

#include "datamodel/expr_and_features/feature.h"
#include "shared/value.h"

namespace tarnwick::registry {

class RegistryLookup : public shared::HostObject {
 public:
  // The stored feature named `name`, or null. "MULTIPLE-FEATURES-FOUND"
  // and "SQL-ERROR" are raised as the store raises them.
  virtual datamodel::FeaturePtr get_feature(const std::string &name) const = 0;
  // Whether a feature named `name` is stored.
  virtual bool is_feature(const std::string &name) const = 0;
};

}  // namespace tarnwick::registry
