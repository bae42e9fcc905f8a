// The registry store: stored feature definitions (two rows per feature, a
// definition row in `features` and a computed row in `features_computed`,
// joined on `id`), read and changed through one RegistrySession. All the
// rules live here; a backend store supplies the three database-specific
// hooks (dependants of a feature, writing a position, the session check).
//
// Every read and write is limited to the project of the request's identity
// (no identity: "UNAUTHORIZED"). Existence is decided by (project, name).
//
// Transactions: the store never commits or rolls back by itself. The change
// operations open the session's write transaction and find every problem
// they can by reads before their first write; a write that fails raises an
// error naming the feature (with the statuses so far in its extensions), and
// the caller rolls back. So one request's changes are kept whole or not at
// all, and nothing is visible to others before the caller commits.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/registry/dunvell/registry_session.h"
#include "components/registry/registry_lookup.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/ordered_map.h"

namespace tarnwick::registry {

// (status, message) per feature, in the order the features were handled.
using ChangeResult = std::pair<std::string, std::string>;
using ChangeResults = datamodel::OrderedMap<ChangeResult>;
// Feature name -> details mapping ("if_exists", "alterations", "positions").
using ChangeRequest = datamodel::OrderedMap<Value>;

// Status words of the change results.
namespace status {
inline constexpr const char *kCreated = "CREATED";
inline constexpr const char *kReplaced = "REPLACED";
inline constexpr const char *kSkipped = "SKIPPED";
inline constexpr const char *kDeleted = "DELETED";
inline constexpr const char *kAltered = "ALTERED";
inline constexpr const char *kNewPosition = "NEW_POSITION";
inline constexpr const char *kNotFound = "NOT_FOUND";
inline constexpr const char *kError = "ERROR";
}  // namespace status

// One definition row for the keyset lookup of the pre-processor.
struct DefinitionRow {
  std::string name;
  Value params;
  Value unnamed_dependencies;
};

class CredentialCipher;

class RegistryStore : public RegistryLookup {
 public:
  explicit RegistryStore(RegistrySessionPtr session);
  ~RegistryStore() override;

  const RegistrySessionPtr &session() const { return session_; }

  datamodel::FeaturePtr get_feature(const std::string &name) const override;
  bool is_feature(const std::string &name) const override;

  ChangeResults persist_features(datamodel::LocalFeatures &features);
  ChangeResults drop_features(const ChangeRequest &features);
  ChangeResults alter_features(const ChangeRequest &features);

  // Database-specific hooks; the base versions raise NotImplementedError.
  virtual std::vector<std::string> get_downstream_of(const std::string &name, int64_t max_depth = 99);
  virtual void update_position(const std::string &feature_name, std::optional<double> new_position);
  virtual void check_session_integrity(const std::string &feature_name, int64_t expected_identity_map_count);

  // Writes go to the database statement by statement: nothing to flush.
  void flush() {}
  void commit() { session_->commit(); }
  void rollback() { session_->rollback(); }

  // The committed-or-pending rows of the identity's project as mappings of
  // both rows' columns, credentials shown as the placeholder (for display).
  Value read_project_rows() const;
  // The definition rows of one function in the identity's project.
  std::vector<DefinitionRow> definition_rows_by_function(const std::string &function) const;

  std::string type_name() const override { return "SQLAlchemyRegistryStore"; }
  std::optional<Value> get_attr(std::string_view name) const override;

 protected:
  // The project of the request's identity ("UNAUTHORIZED" without one).
  static std::string current_project();

 private:
  CredentialCipher &cipher() const;

  RegistrySessionPtr session_;
  mutable std::unique_ptr<CredentialCipher> cipher_;
};

using RegistryStorePtr = std::shared_ptr<RegistryStore>;

// Binds the store's read of definition rows by function, through the
// request's registry SQL session, into the service table.
void register_registry_store_component();

}  // namespace tarnwick::registry
