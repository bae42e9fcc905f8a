// Error codes of the feature definition changes (DROP, ALTER and CREATE of
// persistent features) and of the definition data computed for them.
#pragma once

#include <array>
#include <string_view>

namespace tarnwick::actions::codes {

// Gives each failure a fixed code that is passed to the exceptions as a C string, and gathers the
// same codes in one array for code that needs to go through them all.
inline constexpr const char *kPersistNotAllowed = "PERSIST-NOT-ALLOWED";
inline constexpr const char *kCreateFeatureIndependantly = "CREATE-FEATURE-INDEPENDANTLY";
inline constexpr const char *kDropFeaturesWithoutSpecifications = "DROP-FEATURES-WITHOUT-SPECIFICATIONS";
inline constexpr const char *kDropFeaturesExpressionEmpty = "DROP-FEATURES-EXPRESSION-EMPTY";
inline constexpr const char *kNoRegistryStore = "NO-REGISTRY-STORE";
inline constexpr const char *kFeatureTransactionFailed = "FEATURE-TRANSACTION-FAILED";
inline constexpr const char *kDynamicQueryFailedSources = "DYNAMIC-QUERY-FAILED-SOURCES";
inline constexpr const char *kSchemaTypesShouldNotBeNone = "SCHEMA-TYPES-SHOULD-NOT-BE-NONE";
inline constexpr const char *kPreparedStatementInputNameClash = "PREPARED-STATEMENT-INPUT-NAME-CLASH";

// The size is written out, so a new code needs its constant, an entry here and a higher count. An
// entry too many does not compile, but a count set too high compiles and leaves empty string_views
// at the end.
inline constexpr std::array<std::string_view, 9> kAllDefinitionChanges = {
    kPersistNotAllowed,        kCreateFeatureIndependantly, kDropFeaturesWithoutSpecifications,
    kDropFeaturesExpressionEmpty, kNoRegistryStore,         kFeatureTransactionFailed,
    kDynamicQueryFailedSources, kSchemaTypesShouldNotBeNone, kPreparedStatementInputNameClash};

}  // namespace tarnwick::actions::codes
