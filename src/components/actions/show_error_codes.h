// Error codes of the SHOW catalogue and the engine's own DuckDB queries.
#pragma once

namespace tarnwick::actions::codes {

// The engine's own DuckDB queries.
inline constexpr const char *kDuckdbQueryFailed = "DUCKDB-QUERY-FAILED";
inline constexpr const char *kRegistryStoreNotInitialized = "SQLITE_STORE_NOT_INITIALIZED";
inline constexpr const char *kDatabaseConnectionFailed = "DATABASE_CONNECTION_FAILED";

// SHOW.
inline constexpr const char *kUnknownEntity = "UNKNOWN-ENTITY";
// SHOW MY ...: features are not kept per user.
inline constexpr const char *kShowMyNotSupported = "SHOW-MY-NOT-SUPPORTED";
inline constexpr const char *kCannotUseFromAndIn = "CANNOT-USE-FROM-AND-IN";
inline constexpr const char *kFromNotString = "FROM-NOT-STRING";
inline constexpr const char *kInNamespaceNotString = "IN-NAMESPACE-NOT-STRING";
inline constexpr const char *kInLevelOutOfRange = "IN-LEVEL-OUT-OF-RANGE";
inline constexpr const char *kJdbcSearchesWithoutIn = "JDBC-SEARCHES-WO-IN";

}  // namespace tarnwick::actions::codes
