// Error codes raised by the feature-graph rewrites, in one place so that a
// test can check that each is raised somewhere and the host can rely on the
// texts.
#pragma once

namespace tarnwick::translator::rewrites::codes {

// TRANSFORM method
inline constexpr const char *kTransformMethodNotFound = "TRANSFORM-METHOD-NOT-FOUND";

// Bindings
inline constexpr const char *kBoundFeatureNotInput = "BOUND-FEATURE-NOT-INPUT";

// External SQL and view split
inline constexpr const char *kExternalInvalidType = "EXTERNAL-INVALID-TYPE";
inline constexpr const char *kFieldNotFound = "FIELD-NOT-FOUND";
// The generated query feature's name is held by another feature.
inline constexpr const char *kExternalQueryNameTaken = "EXTERNAL-QUERY-NAME-TAKEN";

}  // namespace tarnwick::translator::rewrites::codes
