// Plain records on the field-table base: the permission record.
#include "datamodel/permissions/permission.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::Value;

TEST(Records, PermissionRequiredAndOptionalFields) {
  ValueMap required = {{"permission_id", Value("p1")}, {"email", Value("a@b.c")}, {"privilege", Value("READ")},
                       {"namespace", Value("NS")},     {"allow_deny", Value("maybe")}};
  // No optional key is passed here, so the record is built from the five required ones. "maybe"
  // comes back unchanged, which shows that create does not hold allow_deny to a fixed set of
  // words.
  auto p = Permission::create(required);
  EXPECT_FALSE(p->user_group || p->role || p->namespace_group);
  EXPECT_EQ(p->allow_deny, "maybe");
  EXPECT_EQ(Permission::model_fields(),
            (std::vector<std::string>{"permission_id", "email", "user_group", "privilege", "role", "namespace",
                                      "namespace_group", "allow_deny"}));
  EXPECT_EQ(p->model_dump().at("namespace"), Value("NS"));
  // Each pass drops one key from a fresh copy, so a failure names the single field whose absence
  // went unnoticed.
  for (const auto &[name, v] : required) {
    ValueMap missing = required;
    missing.erase(name);
    EXPECT_THROW(Permission::create(missing), tarnwick::shared::TypeError) << name;
  }
  // All keys are present here, so only the integer in a text field can cause the refusal.
  ValueMap wrong = required;
  wrong.set("email", Value(int64_t{3}));
  EXPECT_THROW(Permission::create(wrong), tarnwick::shared::TypeError);
}
