// Error codes of dependency analysis, in one place so that a test can check
// that each is raised somewhere and the host can rely on the texts.
#pragma once

namespace tarnwick::translator::codes {

inline constexpr const char *kFollowFeatureLiteralsNotSet = "FOLLOW-FEATURE-LITERALS-NOT-SET";
inline constexpr const char *kDependencyEmpty = "DEPENDENCY-EMPTY";
inline constexpr const char *kAggregateWhereNotBoolean = "AGGREGATE-WHERE-NOT-BOOLEAN";
inline constexpr const char *kAggregateGroupByNotIdentifier = "AGGREGATE-GROUP-BY-NOT-IDENTIFIER";
inline constexpr const char *kNodeNotStringOrEmpty = "NODE-NOT-STRING-OR-EMPTY";
inline constexpr const char *kDependencyEmptyOrNone = "DEPENDENCY-EMPTY-OR-NONE";
// A construct given a value where it takes a feature (TRANSFORM(1)).
inline constexpr const char *kArgumentNotAFeature = "ARGUMENT-NOT-A-FEATURE";

inline constexpr const char *kAllDependencyCodes[] = {
    kFollowFeatureLiteralsNotSet, kDependencyEmpty,       kAggregateWhereNotBoolean,
    kAggregateGroupByNotIdentifier, kNodeNotStringOrEmpty, kDependencyEmptyOrNone,
    kArgumentNotAFeature,
};

}  // namespace tarnwick::translator::codes
