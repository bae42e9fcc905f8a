// The registry store on a PostgreSQL server: the frame's rules with the
// three hooks written for PostgreSQL, the installation of the registry
// tables by their owner, and opening a store as the runtime role.
#pragma once

#include <memory>
#include <string>

#include "components/registry/dunvell/postgres_registry_session.h"
#include "components/registry/dunvell/registry_store.h"

namespace tarnwick::registry {

class PostgresRegistryStore : public RegistryStore {
 public:
  // Any session on a PostgreSQL registry (tests wrap one to inject faults).
  explicit PostgresRegistryStore(RegistrySessionPtr session);

  // The stored features of the identity's project whose dependencies hold
  // `name` at a depth of 1 to `max_depth` (found through the GIN index).
  std::vector<std::string> get_downstream_of(const std::string &name, int64_t max_depth = 99) override;
  // Writes the position with the row's project, which the row-level
  // security check of the update requires.
  void update_position(const std::string &feature_name, std::optional<double> new_position) override;
  // Statements go to the server as they run; what can be wrong is a
  // transaction that failed and takes no further statement: then
  // ApplicationException "REGISTRY-SESSION-FAILED" naming the feature.
  void check_session_integrity(const std::string &feature_name, int64_t expected_identity_map_count) override;
};

// A store on the registry that `conninfo` reaches (libpq's key=value or URI
// form; a password is better kept in a password file, PGPASSFILE). The
// role must be the registry's runtime role: see PostgresRegistrySession::open.
std::shared_ptr<PostgresRegistryStore> open_postgres_registry(const std::string &conninfo);

// Creates the registry tables, their indexes and their forced row-level
// security policies, connected as the role that is to own them, and grants
// `runtime_role` the data rights the engine needs (nothing more). Running it
// again on an installed registry changes nothing.
void install_postgres_registry(const std::string &owner_conninfo, const std::string &runtime_role);

}  // namespace tarnwick::registry
