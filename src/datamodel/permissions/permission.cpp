// The permission record.
#include "datamodel/permissions/permission.h"

namespace tarnwick::datamodel {

// Ties keyword names to the members of the record and builds records from keyword maps: create()
// checks the required names before set_fields() receives the whole map.
const std::vector<FieldSpec<Permission>> &Permission::field_specs() {
  // The namespace row is written by hand because `namespace` is a C++ keyword: the member needs
  // the trailing underscore, the outside name does not.
  static const std::vector<FieldSpec<Permission>> kFields = {
      TW_FIELD(Permission, permission_id),
      TW_FIELD(Permission, email),
      TW_FIELD(Permission, user_group),
      TW_FIELD(Permission, privilege),
      TW_FIELD(Permission, role),
      {"namespace", [](const Permission &p) { return to_value(p.namespace_); },
       [](Permission &p, const Value &v) { from_value(v, p.namespace_, "namespace"); }},
      TW_FIELD(Permission, namespace_group),
      TW_FIELD(Permission, allow_deny),
  };
  return kFields;
}

const std::vector<std::string> &Permission::required_fields() {
  static const std::vector<std::string> kRequired = {"permission_id", "email", "privilege", "namespace", "allow_deny"};
  return kRequired;
}

std::shared_ptr<Permission> Permission::create(const ValueMap &fields) {
  // Only the key's presence is checked here, not its value; the first missing name in list order
  // is reported.
  for (const auto &f : required_fields())
    if (!fields.contains(f)) throw shared::TypeError("Permission is missing the required field '" + f + "'");
  auto p = std::make_shared<Permission>();
  p->set_fields(fields);
  return p;
}

}  // namespace tarnwick::datamodel
