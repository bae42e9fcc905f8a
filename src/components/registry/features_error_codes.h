// Error codes of feature and function lookup, in one place so that a test
// can check that each is raised somewhere and the host can rely on the texts.
#pragma once

namespace tarnwick::registry::codes {

// Name checks and lookup
inline constexpr const char *kInvalidFeatureNameNotString = "INVALID-FEATURE-NAME-NOT-STRING";
inline constexpr const char *kInvalidFeatureNameEmpty = "INVALID-FEATURE-NAME-EMPTY";
inline constexpr const char *kInvalidFeatureNameNotValid = "INVALID-FEATURE-NAME-NOT-VALID";
inline constexpr const char *kFeatureNotStrictlyFoundInLocalFeatures = "FEATURE-NOT-STRICTLY-FOUND-IN-LOCAL-FEATURES";
inline constexpr const char *kFunctionNotFound = "FUNCTION-NOT-FOUND";
inline constexpr const char *kFeatureNotFound = "FEATURE-NOT-FOUND";

// Accessors
inline constexpr const char *kParamNotFound = "PARAM-NOT-FOUND";

// Expression type and shape
inline constexpr const char *kOutputTypeNotType = "OUTPUT-TYPE-NOT-TYPE";
inline constexpr const char *kItemNotExpr = "ITEM-NOT-EXPR";
inline constexpr const char *kGetInnerExprsIdentifierFunction = "GET-INNER-EXPRS-IDENTIFIER-FUNCTION";
inline constexpr const char *kGetInnerExprsNotArrayOrIdentifier = "GET-INNER-EXPRS-NOT-ARRAY-OR-IDENTIFIER";

inline constexpr const char *kAllFeatureCodes[] = {
    kInvalidFeatureNameNotString, kInvalidFeatureNameEmpty, kInvalidFeatureNameNotValid,
    kFeatureNotStrictlyFoundInLocalFeatures, kFunctionNotFound, kFeatureNotFound,
    kParamNotFound, kOutputTypeNotType, kItemNotExpr,
    kGetInnerExprsIdentifierFunction, kGetInnerExprsNotArrayOrIdentifier,
};

}  // namespace tarnwick::registry::codes
