// Credentials at rest. A source feature that holds a value in a credential
// slot (Redis USERNAME and PASSWORD, HTTP HEADERS, the user-info of a DSN
// in its first slot) has its parameters, unnamed dependencies, computed
// properties and formula stored sealed with AES-256-GCM, each bound to its
// project, row and column, so that the registry file alone never holds the
// secret and a sealed value moved elsewhere fails authentication.
//
// The key is the file named by TARNWICK_REGISTRY_KEY_FILE (32 raw bytes or
// 64 hex digits); a key file that group or others may access is refused
// ("REGISTRY-KEY-FILE-TOO-OPEN"), as ssh refuses such a private key. Without that setting a file registry creates a random key
// beside its file, owner read/write only, the first time it stores a
// credential; an in-memory registry keeps a key for the process; any other
// backend refuses with "REGISTRY-KEY-NOT-CONFIGURED".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/registry/dunvell/registry_session.h"
#include "datamodel/features/models.h"

namespace tarnwick::registry {

inline constexpr const char *kRegistryKeyFileSetting = "TARNWICK_REGISTRY_KEY_FILE";

class CredentialCipher {
 public:
  explicit CredentialCipher(const RegistrySession &session);

  // The credential texts that the definition row holds (slot values, and
  // the user-info of a DSN), empty for a feature without credentials.
  static std::vector<std::string> credential_texts(const datamodel::SQLMFeature &row);
  // Refuses ("CREDENTIAL-PLACEHOLDER-NOT-ALLOWED") a row whose credential
  // slot holds the display placeholder, and makes sure a key is at hand
  // ("REGISTRY-KEY-NOT-CONFIGURED"); runs before any write.
  void check_before_write(const std::string &feature_name, const datamodel::SQLMFeature &row);
  // Seals the row pair in place when the feature holds credentials.
  void seal_rows(datamodel::SQLMFeature &row, datamodel::SQLMFeatureComputed &computed);
  // Opens sealed columns in place ("REGISTRY-DECRYPTION-FAILED" when one
  // fails authentication); plain rows are left as they are.
  void open_rows(datamodel::SQLMFeature &row, datamodel::SQLMFeatureComputed &computed);
  // Opens the rows and masks every credential text by the placeholder.
  void redact_rows(datamodel::SQLMFeature &row, datamodel::SQLMFeatureComputed &computed);
  // One sealed JSON column of a row opened; plain values unchanged.
  Value open_value(const Value &column, const std::string &project_id, const std::string &id, const char *name);

 private:
  const std::vector<unsigned char> &key(bool create);

  const RegistrySession &session_;
  std::vector<unsigned char> key_;
};

}  // namespace tarnwick::registry
