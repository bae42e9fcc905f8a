// Error codes raised by the feature-graph rewrites, in one place so that a
// test can check that each is raised somewhere and the host can rely on the
// texts.
#pragma once

namespace tarnwick::translator::rewrites::codes {

// TRANSFORM method
inline constexpr const char *kTransformMethodNotFound = "TRANSFORM-METHOD-NOT-FOUND";

// Bindings
inline constexpr const char *kBoundFeatureNotInput = "BOUND-FEATURE-NOT-INPUT";

}  // namespace tarnwick::translator::rewrites::codes
