// Error codes of the registry store (dunvell).
#pragma once

namespace tarnwick::registry::codes {

// Reads
inline constexpr const char *kSqlError = "SQL-ERROR";
inline constexpr const char *kMultipleFeaturesFound = "MULTIPLE-FEATURES-FOUND";
inline constexpr const char *kRegistrySessionNotSupported = "REGISTRY-SESSION-NOT-SUPPORTED";

// Persisting
inline constexpr const char *kCannotPersistUnnamedFeature = "CANNOT-PERSIST-UNNAMED-FEATURE";
inline constexpr const char *kFeatureNotInSync = "FEATURE-NOT-IN-SYNC";
inline constexpr const char *kReplaceFeatureTypeMismatch = "REPLACE-FEATURE-TYPE-MISMATCH";
inline constexpr const char *kFeaturePersistFailed = "FEATURE-PERSIST-FAILED";
inline constexpr const char *kCreateFeaturesErrors = "CREATE-FEATURES-ERRORS";
inline constexpr const char *kFeaturePersistVerificationFailed = "FEATURE-PERSIST-VERIFICATION-FAILED";

// Dropping
inline constexpr const char *kDropFeatureDependency = "DROP-FEATURE-DEPENDENCY";
inline constexpr const char *kDropFeatureErrors = "DROP-FEATURE-ERRORS";
inline constexpr const char *kFeatureDropFailed = "FEATURE-DROP-FAILED";

// Altering
inline constexpr const char *kFeatureAlterFailed = "FEATURE-ALTER-FAILED";
inline constexpr const char *kInvalidFeatureProperty = "INVALID-FEATURE-PROPERTY";
inline constexpr const char *kInvalidFeatureStatus = "INVALID-FEATURE-STATUS";
inline constexpr const char *kFeatureAlterPositionRef = "FEATURE-ALTER-POSITION-REF";
inline constexpr const char *kFeatureAlterPositionFailed = "FEATURE-ALTER-POSITION-FAILED";
inline constexpr const char *kFeatureAlterPositionOutOfRange = "FEATURE-ALTER-POSITION-OUT-OF-RANGE";
inline constexpr const char *kFeatureAlterPositionActionUnknown = "FEATURE-ALTER-POSITION-ACTION-UNKNOWN";
inline constexpr const char *kAlterFeaturesNotFound = "ALTER-FEATURES-NOT-FOUND";

// Opening and configuration
inline constexpr const char *kRegistrySchemaVersionUnsupported = "REGISTRY-SCHEMA-VERSION-UNSUPPORTED";
// Raised by `open_registry_from_settings` for a store kind other than duckdb, sqlite or postgres.
// The comparison is exact, so "Postgres" ends here, while an unset or empty variable means duckdb
// and does not.
inline constexpr const char *kSqliteStoreNotInitialized = "SQLITE_STORE_NOT_INITIALIZED";
// Shared by several stages of reaching PostgreSQL: no DSN in the settings, a client library that
// does not load or lacks a function, an unreadable connection string, a failed connection, and a
// schema table that cannot be read. The message alone tells them apart.
inline constexpr const char *kDatabaseConnectionFailed = "DATABASE_CONNECTION_FAILED";
// Goes with a UserException, because the text was given as an option; a wrong store kind in the
// settings raises an ApplicationException instead.
inline constexpr const char *kRegistryOptionInvalid = "REGISTRY-OPTION-INVALID";
// Covers two findings of `check_registry`: tables that are not both under forced row-level
// security tied to the project setting, and a role that row-level security does not bind.
inline constexpr const char *kRegistryRowSecurityMissing = "REGISTRY-ROW-SECURITY-MISSING";
inline constexpr const char *kRegistrySessionFailed = "REGISTRY-SESSION-FAILED";
inline constexpr const char *kRegistryBusy = "REGISTRY-BUSY";

// Credentials at rest
inline constexpr const char *kRegistryDecryptionFailed = "REGISTRY-DECRYPTION-FAILED";
inline constexpr const char *kRegistryKeyNotConfigured = "REGISTRY-KEY-NOT-CONFIGURED";
inline constexpr const char *kCredentialPlaceholderNotAllowed = "CREDENTIAL-PLACEHOLDER-NOT-ALLOWED";
inline constexpr const char *kRegistryKeyFileTooOpen = "REGISTRY-KEY-FILE-TOO-OPEN";

}  // namespace tarnwick::registry::codes
