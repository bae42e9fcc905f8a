// Error codes of type inference, in one place so that a test can check that
// each is raised somewhere and the host can rely on the texts. The rules
// that fill the rule chain add their own codes here.
#pragma once

namespace tarnwick::translator::inference::codes {

// The inference context (context.cpp).
inline constexpr const char *kFunctionInferenceModeConflict = "FUNCTION-INFERENCE-MODE-CONFLICT";
inline constexpr const char *kOutputTypeNotType = "OUTPUT-TYPE-NOT-TYPE";
inline constexpr const char *kOutputTypeUnknown = "OUTPUT-TYPE-UNKNOWN";
inline constexpr const char *kTypeSerializationError = "TYPE-SERIALIZATION-ERROR";
// Shared with the transform rules and the SQL writer's transform refusals.
inline constexpr const char *kTransformNotImplemented = "TRANSFORM-NOT-IMPLEMENTED";

// The rule chain (rules.cpp): a rule bound under a row name the chain lacks.
inline constexpr const char *kInferenceRuleUnknown = "INFERENCE-RULE-UNKNOWN";

// Typing of one feature (typing.cpp).
inline constexpr const char *kFeatureNotFoundInfer = "FEATURE-NOT-FOUND-INFER";
inline constexpr const char *kFeatureTypeNotType = "FEATURE-TYPE-NOT-TYPE";
inline constexpr const char *kFunctionInferenceModeDynamicFallthrough = "FUNCTION-INFERENCE-MODE-DYNAMIC-FALLTHROUGH";
inline constexpr const char *kFunctionSignatureUnknown = "FUNCTION-SIGNATURE-UNKNOWN";
inline constexpr const char *kOutputTypeAutoInferredAmbiguousArray = "OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS-ARRAY";
inline constexpr const char *kOutputTypeAutoInferredAmbiguous = "OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS";
inline constexpr const char *kLanguageNotSet = "LANGUAGE-NOT-SET";

// Validations run before typing (validations.cpp). The dialect argument
// refusals (STRPOS-INSTANCE-NOT-SUPPORTED, SPLIT-LIMIT-NOT-SUPPORTED, ...)
// are the function library's codes, raised here from its table.
inline constexpr const char *kEvaluationModeNotDynamicArray = "EVALUATION-MODE-NOT-DYNAMIC-ARRAY";
inline constexpr const char *kEvaluationModeNotLiteral = "EVALUATION-MODE-NOT-LITERAL";
inline constexpr const char *kOperatorSignatureUnknown = "OPERATOR-SIGNATURE-UNKNOWN";
inline constexpr const char *kAnnotationsNotSupported = "ANNOTATIONS-NOT-SUPPORTED";
inline constexpr const char *kFunctionNotSupported = "FUNCTION-NOT-SUPPORTED";

// The driver (driver.cpp).
inline constexpr const char *kParameterFieldsNotFound = "PARAMETER-FIELDS-NOT-FOUND";

inline constexpr const char *kAllInferenceCodes[] = {
    kFunctionInferenceModeConflict,
    kOutputTypeNotType,
    kOutputTypeUnknown,
    kTypeSerializationError,
    kTransformNotImplemented,
    kInferenceRuleUnknown,
    kFeatureNotFoundInfer,
    kFeatureTypeNotType,
    kFunctionInferenceModeDynamicFallthrough,
    kFunctionSignatureUnknown,
    kOutputTypeAutoInferredAmbiguousArray,
    kOutputTypeAutoInferredAmbiguous,
    kLanguageNotSet,
    kEvaluationModeNotDynamicArray,
    kEvaluationModeNotLiteral,
    kOperatorSignatureUnknown,
    kAnnotationsNotSupported,
    kFunctionNotSupported,
    kParameterFieldsNotFound,
};

}  // namespace tarnwick::translator::inference::codes
