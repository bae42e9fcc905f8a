// Codes raised by the statement actions and their shared helpers.
#pragma once

#include <array>
#include <string_view>

namespace tarnwick::actions::codes {

inline constexpr const char *kSelectFeaturesNoFeatures = "SELECT-FEATURES-NO-FEATURES";
inline constexpr const char *kTraceUnsupportedGranularity = "TRACE-UNSUPPORTED-GRANULARITY";
inline constexpr const char *kForCrossRequired = "FOR-CROSS-REQUIRED";
// Raised when get_formatted_query returns no text, for example because a SELECT has no features
// left after star expansion.
inline constexpr const char *kFormatFeaturesNoFeatures = "FORMAT-FEATURES-NO-FEATURES";
// build_clause_lists raises this for a feature without a query_clause, unless its name is internal
// or its function is in kResolvedFunctions.
inline constexpr const char *kFormatMissingQueryClause = "FORMAT-MISSING-QUERY-CLAUSE";
inline constexpr const char *kPrepareNoFeatures = "PREPARE-PREPARED-STATEMENT-NO-FEATURES";
inline constexpr const char *kEntitiesOverwritten = "ENTITIES-OVERWRITTEN";
inline constexpr const char *kNoFeaturesFound = "NO-FEATURES-FOUND";
inline constexpr const char *kInvalidFeatureNameToSelect = "INVALID-FEATURE-NAME-TO-SELECT";

// A new code needs both an entry and a larger size: ten entries with size 9 do not compile, while
// size 10 with nine entries ends in an empty string_view.
inline constexpr std::array<std::string_view, 9> kAll = {
    kSelectFeaturesNoFeatures, kTraceUnsupportedGranularity, kForCrossRequired,
    kFormatFeaturesNoFeatures, kFormatMissingQueryClause,   kPrepareNoFeatures,
    kEntitiesOverwritten,      kNoFeaturesFound,            kInvalidFeatureNameToSelect};

}  // namespace tarnwick::actions::codes
