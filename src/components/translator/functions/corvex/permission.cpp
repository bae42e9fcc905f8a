// The access-control entities: PROJECT, USER, USER_GROUP, NAMESPACE,
// NAMESPACE_GROUP, PRIVILEGE, ROLE and PERMISSION. They are typed data
// only: no dialect has SQL for them and nothing here evaluates a rule.
// Groups and roles yield the type of their members, so a group fits
// wherever one member does.
#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;

namespace {

// Turns a table of entity descriptions into registered functions that have a signature and
// documentation but no SQL. Each row of the table carries its parameters, its types and its texts,
// and one shared routine expands a row into a full declaration, filling in what all entities have
// in common: category, evaluation mode, static inference and the absence of a template. The
// entities connect through their types alone: the result type of one row is accepted as a
// parameter type of another, up to PERMISSION, which takes a user, a privilege and a namespace.
// Adding an entity therefore means adding a row, provided its types exist in DataTypeEnum.
struct Param {
  const char *name, *type, *description;
};

// One row of the table. The signature holds one type for each parameter, in the same order,
// followed by the result type, so it must be one longer than params; USER has three parameters and
// four types. Rows are filled by position, and the last four texts share one type, so swapping two
// of them still compiles and only shows up as wrong documentation. return_type is the documented
// name of the result and has to be kept in step with the signature by hand.
struct Entity {
  const char *name;
  std::vector<Param> params;
  dm::Signature signature;
  int64_t display_order;
  const char *description, *return_type, *return_description, *notes;
};

// Position names and documented parameters are built in one pass over the same list, so the two
// agree in names, number and order.
void register_entity(const Entity &e) {
  std::vector<std::string> positions;
  std::vector<dm::DocParam> doc_params;
  for (const Param &p : e.params) {
    positions.emplace_back(p.name);
    doc_params.push_back({.name = p.name, .type = p.type, .description = p.description});
  }
  // positions is copied, not moved, because its size is read again two fields further down: the
  // initialisers run in order, and a moved-from vector would give too few evaluation modes. There
  // must be one mode for each position, so PERMISSION gets DYNAMIC_FULL four times. doc_params is
  // not needed afterwards and can be moved. Static inference fits because the result type is fixed
  // by the single signature.
  dm::register_function({
      .name = e.name,
      .category = shared::FunctionCategoryEnum::PERMISSION,
      .templates = {{shared::LanguageEnum::SQL, dm::NO_TEMPLATE}},
      .positions = positions,
      .evaluation_mode = std::vector<shared::EvaluationModeEnum>(positions.size(), shared::EvaluationModeEnum::DYNAMIC_FULL),
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {e.signature},
      .doc = doc(e.description, e.display_order, std::move(doc_params), {e.return_type, e.return_description}, e.notes,
                 {dm::Tag::SKIP_DOC_GENERATION}),
  });
}

}  // namespace

void register_permission_functions() {
  using D = DataTypeEnum;
  // The group rows show how a group stands in for a member: USER_GROUP takes VARCHAR and ARRAYUSER
  // and results in USER, the type PERMISSION expects first. ROLE does the same for PRIVILEGE, and
  // NAMESPACE_GROUP for NAMESPACE. Changing such a result type would stop the group from matching
  // the PERMISSION signature. Display orders rise in steps of 100, which leaves room to place an
  // entity between two others.
  const Entity entities[] = {
      {"PROJECT",
       {{"name", "VARCHAR", "Project name identifier"}, {"description", "VARCHAR", "Human-readable project description"}},
       {D::VARCHAR, D::VARCHAR, D::PROJECT},
       100,
       "Creates a project entity for role-based access control.",
       "PROJECT",
       "Project object for permission system",
       "- Creates a PROJECT entity for RBAC (Role-Based Access Control)\n"
       "- Projects are top-level organizational units\n"
       "- Used to group namespaces and resources\n"
       "- Part of the permission hierarchy\n"
       "- Required for defining permissions and roles"},
      {"USER",
       {{"email", "VARCHAR", "User email address"},
        {"position", "VARCHAR", "User job position or title"},
        {"location", "VARCHAR", "User location or department"}},
       {D::VARCHAR, D::VARCHAR, D::VARCHAR, D::USER},
       200,
       "Creates a user entity for role-based access control.",
       "USER",
       "User object for permission system",
       "- Creates a USER entity for RBAC\n"
       "- Users are assigned permissions and roles\n"
       "- Email serves as unique identifier\n"
       "- Position and location for organizational context\n"
       "- Used in PERMISSION and USER_GROUP definitions"},
      {"USER_GROUP",
       {{"name", "VARCHAR", "Group name identifier"}, {"users", "ARRAY<USER>", "Array of USER objects in this group"}},
       {D::VARCHAR, D::ARRAYUSER, D::USER},
       300,
       "Creates a user group entity for role-based access control.",
       "USER",
       "User group for collective permissions",
       "- Creates a USER_GROUP for managing multiple users\n"
       "- Simplifies permission management for teams\n"
       "- Group permissions apply to all members\n"
       "- Can be nested or hierarchical\n"
       "- Common for department or team-based access control"},
      {"NAMESPACE",
       {{"namespace", "VARCHAR", "Namespace identifier (e.g., 'features.analytics')"}},
       {D::VARCHAR, D::NAMESPACE},
       400,
       "Creates a namespace entity for scoping permissions.",
       "NAMESPACE",
       "Namespace object for scoping permissions",
       "- Creates a NAMESPACE for resource organization\n"
       "- Namespaces scope permissions to specific resources\n"
       "- Hierarchical structure (e.g., parent.child)\n"
       "- Used to control access to features, datasets, etc.\n"
       "- Part of the permission triple (user, privilege, namespace)"},
      {"NAMESPACE_GROUP",
       {{"name", "VARCHAR", "Group name identifier"},
        {"namespaces", "ARRAY<NAMESPACE>", "Array of NAMESPACE objects in this group"}},
       {D::VARCHAR, D::ARRAYNAMESPACE, D::NAMESPACE},
       500,
       "Creates a namespace group entity for managing multiple namespaces.",
       "NAMESPACE",
       "Namespace group for collective resource scoping",
       "- Creates a NAMESPACE_GROUP for managing multiple namespaces\n"
       "- Simplifies permission rules across related resources\n"
       "- Group permissions apply to all member namespaces\n"
       "- Useful for managing access to related features or datasets"},
      {"PRIVILEGE",
       {{"name", "VARCHAR", "Privilege name (e.g., 'read', 'write', 'admin')"},
        {"description", "VARCHAR", "Human-readable privilege description"}},
       {D::VARCHAR, D::VARCHAR, D::PRIVILEGE},
       600,
       "Creates a privilege entity defining access rights.",
       "PRIVILEGE",
       "Privilege object defining access rights",
       "- Creates a PRIVILEGE defining specific access rights\n"
       "- Common privileges: read, write, delete, admin\n"
       "- Privileges are assigned to users via ROLE or PERMISSION\n"
       "- Fine-grained access control mechanism\n"
       "- Part of the permission triple (user, privilege, namespace)"},
      {"ROLE",
       {{"name", "VARCHAR", "Role name (e.g., 'data_analyst', 'admin')"},
        {"description", "VARCHAR", "Human-readable role description"},
        {"privileges", "ARRAY<PRIVILEGE>", "Array of PRIVILEGE objects granted by this role"}},
       {D::VARCHAR, D::VARCHAR, D::ARRAYPRIVILEGE, D::PRIVILEGE},
       700,
       "Creates a role entity bundling multiple privileges.",
       "PRIVILEGE",
       "Role bundling multiple privileges",
       "- Creates a ROLE that bundles multiple privileges\n"
       "- Roles simplify assigning common privilege sets\n"
       "- Users inherit all privileges from assigned roles\n"
       "- Reduces permission management complexity\n"
       "- Common roles: viewer, editor, admin, owner"},
      {"PERMISSION",
       {{"user", "USER", "USER or USER_GROUP to grant/deny permission"},
        {"privilege", "PRIVILEGE", "PRIVILEGE or ROLE defining access rights"},
        {"namespace", "NAMESPACE", "NAMESPACE or NAMESPACE_GROUP scoping the permission"},
        {"allowdeny", "VARCHAR", "Either 'allow' or 'deny' to grant or revoke access"}},
       {D::USER, D::PRIVILEGE, D::NAMESPACE, D::VARCHAR, D::PERMISSION},
       800,
       "Creates a permission rule for role-based access control.",
       "PERMISSION",
       "Complete permission rule",
       "- Creates a PERMISSION rule in the RBAC system\n"
       "- Combines user, privilege, and namespace into access rule\n"
       "- 'allow' grants access, 'deny' explicitly revokes\n"
       "- Deny rules typically override allow rules\n"
       "- Foundation of the access control system\n"
       "- Evaluated at query time to enforce security"},
  };
  // Registration follows the order of the rows. The table is gone when this function returns, but
  // the texts its pointers refer to are string literals and outlive it.
  for (const Entity &e : entities) register_entity(e);
}

}  // namespace tarnwick::translator::functions
