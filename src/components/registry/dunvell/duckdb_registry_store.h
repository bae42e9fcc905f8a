// The registry store on a DuckDB database (a file, or memory): the frame's
// rules with the three hooks written for DuckDB, and the ways a host opens
// one (a path, an option text "duckdb:PATH", or the settings).
#pragma once

#include <memory>
#include <string>

#include "components/registry/dunvell/duckdb_registry_session.h"
#include "components/registry/dunvell/registry_store.h"
#include "shared/bravik.h"

namespace tarnwick::registry {

class DuckDbRegistryStore : public RegistryStore {
 public:
  // Any session on a DuckDB database (tests wrap one to inject faults).
  explicit DuckDbRegistryStore(RegistrySessionPtr session);

  // The stored features of the identity's project whose dependencies hold
  // `name` at a depth of 1 to `max_depth`.
  std::vector<std::string> get_downstream_of(const std::string &name, int64_t max_depth = 99) override;
  void update_position(const std::string &feature_name, std::optional<double> new_position) override;
  // Statements go to the database as they run: there is nothing pending
  // in the session to compare.
  void check_session_integrity(const std::string &feature_name, int64_t expected_identity_map_count) override {}
};

// A store on the registry file `path` (":memory:" for one that is not kept).
std::shared_ptr<DuckDbRegistryStore> open_duckdb_registry(const std::string &path);

// A store from the option text of `--registry` ("duckdb:PATH", "sqlite:PATH"
// as its alias, "duckdb::memory:", "postgres:CONNINFO", or a PostgreSQL URI
// "postgres://..." as it stands); any other text is refused with
// UserException "REGISTRY-OPTION-INVALID".
std::shared_ptr<RegistryStore> open_registry_from_option(const std::string &option);

// A store from the settings: TARNWICK_REGISTRY_STORE ("duckdb", the
// default, or "sqlite") and TARNWICK_REGISTRY_PATH; or "postgres" and
// TARNWICK_REGISTRY_DSN. Without a path (DuckDB) it returns null (the caller
// decides: the CLI uses an in-memory registry).
std::shared_ptr<RegistryStore> open_registry_from_settings();

// What a command that runs requests gets from `--registry TEXT` and
// `--project NAME`: the store (from the option text, else from the
// settings, else an in-memory registry) and the local identity with its
// project replaced by NAME when given. The command places both in the
// request (RegistryStoreScope, UserContextScope) and, when `kept` is false,
// prints `not_kept_note()` on standard error after a committed change.
struct CommandRegistry {
  std::shared_ptr<RegistryStore> store;
  std::shared_ptr<shared::Bravik> identity;
  bool kept = true;
};
CommandRegistry open_command_registry(const std::optional<std::string> &registry_option,
                                      const std::optional<std::string> &project);
std::string not_kept_note();

}  // namespace tarnwick::registry
