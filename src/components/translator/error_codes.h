// Error codes of the translator: feature extraction, layer planning and the
// query writer. One sorted list per area, so that a test can check that each
// code is raised somewhere.
#pragma once

namespace tarnwick::translator::codes {

// --- layer planning ---
inline constexpr const char *kCycleDetected = "CYCLE-DETECTED";
inline constexpr const char *kLayeringError = "LAYERING_ERROR";
inline constexpr const char *kNoFeaturesToDisplay = "NO-FEATURES-TO-DISPLAY";
inline constexpr const char *kTopologicalOrderIncoherences = "TOPOLOGICAL-ORDER-INCOHERENCES1";

// --- local function registry ---
inline constexpr const char *kCantFindUdfInRegistry = "CAN-T-FIND-UDF-IN-REGISTRY";
inline constexpr const char *kFeatureCannotBeNone = "FEATURE-CANNOT-BE-NONE";
inline constexpr const char *kFunctionNotCallable = "FUNCTION-NOT-CALLABLE";
inline constexpr const char *kFunctionNotFound = "FUNCTION-NOT-FOUND";
inline constexpr const char *kMacroNotSupported = "MACRO-NOT-SUPPORTED";

inline constexpr const char *kLayerPlanningCodes[] = {
    kCycleDetected, kLayeringError, kNoFeaturesToDisplay, kTopologicalOrderIncoherences,
    kCantFindUdfInRegistry, kFeatureCannotBeNone, kFunctionNotCallable, kFunctionNotFound, kMacroNotSupported,
};

}  // namespace tarnwick::translator::codes
