// The record of one access rule of role-based access control: who (a user
// by e-mail, or a user group) is allowed or denied what (a privilege or a
// role) where (a namespace or a namespace group).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datamodel/misc/record.h"

namespace tarnwick::datamodel {

class Permission : public shared::HostObject, public Record<Permission> {
 public:
  static constexpr const char *kTypeName = "Permission";
  static const std::vector<FieldSpec<Permission>> &field_specs();
  // Fields without a default; construction from keywords requires them.
  static const std::vector<std::string> &required_fields();

  std::string permission_id;
  std::string email;
  std::optional<std::string> user_group;
  std::string privilege;
  std::optional<std::string> role;
  std::string namespace_;
  std::optional<std::string> namespace_group;
  std::string allow_deny;

  // From keyword fields; a missing required field raises TypeError.
  static std::shared_ptr<Permission> create(const ValueMap &fields);

  std::string type_name() const override { return kTypeName; }
  std::optional<Value> get_attr(std::string_view attr) const override { return field_value(attr); }
};

}  // namespace tarnwick::datamodel
