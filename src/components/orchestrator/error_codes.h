// Error codes raised by the request entry, the dispatcher and the
// orchestration helpers, in one place.
#pragma once

namespace tarnwick::orchestrator::codes {

// Corvex islands nested beyond the rewriter's bound.
inline constexpr const char *kHybridIslandsTooDeep = "HYBRID-ISLANDS-TOO-DEEP";

// A service slot whose component has not bound it.
inline constexpr const char *kComponentNotRegistered = "COMPONENT-NOT-REGISTERED";
// A host hook that is not callable or returned a value of the wrong kind.
inline constexpr const char *kTransformFuncInvalid = "TRANSFORM-FUNC-INVALID";
// A component answered with something the dispatcher cannot use.
inline constexpr const char *kComponentResultInvalid = "COMPONENT-RESULT-INVALID";

// Request entry.
inline constexpr const char *kReferenceRequired = "REFERENCE-REQUIRED";
inline constexpr const char *kFormatEchoNotSupported = "FORMAT-ECHO-NOT-SUPPORTED";
inline constexpr const char *kStepIndexInvalidType = "STEP-INDEX-INVALID-TYPE";
inline constexpr const char *kInternalNestedQueryFailed = "INTERNAL-NESTED-QUERY-FAILED";
inline constexpr const char *kDataNotFound = "DATA-NOT-FOUND";
inline constexpr const char *kReferenceNotFound = "REFERENCE-NOT-FOUND";

// Dispatcher.
inline constexpr const char *kNoActionFound = "NO-ACTION-FOUND";
inline constexpr const char *kMultistatementQueryNotWrapped = "MULTISTATEMENT-QUERY-NOT-WRAPPED";
// A feature name (quoted in the text) that the registry's name rule refuses.
inline constexpr const char *kInvalidFeatureName = "INVALID-FEATURE-NAME";
// A bare `SELECT *` outside the nested request of a TRANSFORM.
inline constexpr const char *kSelectAllNotSupported = "SELECT-ALL-NOT-SUPPORTED";

}  // namespace tarnwick::orchestrator::codes
