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

// The scalar rule families (rules_scalar_*.cpp).
inline constexpr const char *kExternalTypeRow = "EXTERNAL-TYPE-ROW";
inline constexpr const char *kConnexionJdbcDsnWrongType = "CONNEXION-JDBC-DSN-WRONG-TYPE";
inline constexpr const char *kConnexionJdbcDsnWrongProtocol = "CONNEXION-JDBC-DSN-WRONG-PROTOCOL";
inline constexpr const char *kExternalTypeNotType = "EXTERNAL-TYPE-NOT-TYPE";
inline constexpr const char *kExternalHttpWrongType = "EXTERNAL-HTTP-WRONG-TYPE";
inline constexpr const char *kNullTypeEmpty = "NULL-TYPE-EMPTY";
inline constexpr const char *kSequenceStopEmpty = "SEQUENCE-STOP-EMPTY";
inline constexpr const char *kCaseWhenWhenThenLengthMismatch = "CASE_WHEN-WHEN-THEN-LENGTH-MISMATCH";
inline constexpr const char *kCaseWhenValueWhenBaseValuesToMatchTypeMismatch =
    "CASE_WHEN_VALUE-WHEN_BASE-VALUES_TO_MATCH-TYPE-MISMATCH";
inline constexpr const char *kCaseWhenValueValuesToMatchNotArray = "CASE_WHEN_VALUE-VALUES_TO_MATCH-NOT-ARRAY";
inline constexpr const char *kCaseWhenValueThenNotArray = "CASE_WHEN_VALUE-THEN-NOT-ARRAY";
inline constexpr const char *kCaseWhenValueValuesToMatchThenLengthMismatch =
    "CASE_WHEN_VALUE-VALUES_TO_MATCH-THEN-LENGTH-MISMATCH";
inline constexpr const char *kCaseWhenValueValuesToMatchEmpty = "CASE_WHEN_VALUE-VALUES_TO_MATCH-EMPTY";
inline constexpr const char *kCaseWhenNoBranch = "CASE_WHEN-NO-BRANCH";
inline constexpr const char *kCaseWhenMixedTypes = "CASE_WHEN-MIXED-TYPES";
inline constexpr const char *kIfConditionNotBoolean = "IF-CONDITION-NOT-BOOLEAN";
inline constexpr const char *kIfMixedTypes = "IF-MIXED-TYPES";
inline constexpr const char *kCastInvalidPairArray = "CAST-INVALID-PAIR-ARRAY";
inline constexpr const char *kCastInvalidPairArrayOfRows = "CAST-INVALID-PAIR-ARRAY-OF-ROWS";
inline constexpr const char *kCastInvalidPairRow = "CAST-INVALID-PAIR-ROW";
// These two are written with an underscore after CAST; hosts match the texts.
inline constexpr const char *kCastInvalidSourceType = "CAST_INVALID-SOURCE-TYPE";
inline constexpr const char *kCastInvalidTargetType = "CAST_INVALID-TARGET-TYPE";
inline constexpr const char *kChangeEntityTypeNeedsUnsafe = "CHANGE-ENTITY-TYPE-NEEDS-UNSAFE";
inline constexpr const char *kCastInvalidPairOther = "CAST-INVALID-PAIR-OTHER";
inline constexpr const char *kComparisonTypesNotSame = "COMPARISON-TYPES-NOT-SAME";
inline constexpr const char *kComparisonDigitsEmpty = "COMPARISON-DIGITS-EMPTY";
inline constexpr const char *kComparisonDigitsOutOfRange = "COMPARISON-DIGITS-OUT-OF-RANGE";
inline constexpr const char *kComparisonDigitsNotEmpty = "COMPARISON-DIGITS-NOT-EMPTY";
inline constexpr const char *kComparisonDigitsNotInteger = "COMPARISON-DIGITS-NOT-INTEGER";
inline constexpr const char *kComparisonTypeEmpty = "COMPARISON-TYPE-EMPTY";
inline constexpr const char *kComparisonTypeNotType = "COMPARISON-TYPE-NOT-TYPE";
inline constexpr const char *kComparisonTypeMismatch = "COMPARISON-TYPE-MISMATCH";
inline constexpr const char *kComparisonTooFewExprs = "COMPARISON-TOO-FEW-EXPRS";
inline constexpr const char *kAggregateShouldHaveAtLeastTwoFeatures = "AGGREGATE-SHOULD-HAVE-AT-LEAST-TWO-FEATURES";
// Also raised, with its own message, for a literal WHERE by dependency analysis.
inline constexpr const char *kAggregateWhereNotBoolean = "AGGREGATE-WHERE-NOT-BOOLEAN";
inline constexpr const char *kAggregateGroupByDouble = "AGGREGATE-GROUP-BY-DOUBLE";
inline constexpr const char *kWindowPartitionByDouble = "WINDOW-PARTITION-BY-DOUBLE";
inline constexpr const char *kFunctionNotNumeric = "FUNCTION-NOT-NUMERIC";
inline constexpr const char *kWindowExpressionsRequired = "WINDOW-EXPRESSIONS-REQUIRED";
inline constexpr const char *kFunctionNotImplemented = "FUNCTION-NOT-IMPLEMENTED";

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
    kExternalTypeRow,
    kConnexionJdbcDsnWrongType,
    kConnexionJdbcDsnWrongProtocol,
    kExternalTypeNotType,
    kExternalHttpWrongType,
    kNullTypeEmpty,
    kSequenceStopEmpty,
    kCaseWhenWhenThenLengthMismatch,
    kCaseWhenValueWhenBaseValuesToMatchTypeMismatch,
    kCaseWhenValueValuesToMatchNotArray,
    kCaseWhenValueThenNotArray,
    kCaseWhenValueValuesToMatchThenLengthMismatch,
    kCaseWhenValueValuesToMatchEmpty,
    kCaseWhenNoBranch,
    kCaseWhenMixedTypes,
    kIfConditionNotBoolean,
    kIfMixedTypes,
    kCastInvalidPairArray,
    kCastInvalidPairArrayOfRows,
    kCastInvalidPairRow,
    kCastInvalidSourceType,
    kCastInvalidTargetType,
    kChangeEntityTypeNeedsUnsafe,
    kCastInvalidPairOther,
    kComparisonTypesNotSame,
    kComparisonDigitsEmpty,
    kComparisonDigitsOutOfRange,
    kComparisonDigitsNotEmpty,
    kComparisonDigitsNotInteger,
    kComparisonTypeEmpty,
    kComparisonTypeNotType,
    kComparisonTypeMismatch,
    kComparisonTooFewExprs,
    kAggregateShouldHaveAtLeastTwoFeatures,
    kAggregateWhereNotBoolean,
    kAggregateGroupByDouble,
    kWindowPartitionByDouble,
    kFunctionNotNumeric,
    kWindowExpressionsRequired,
    kFunctionNotImplemented,
};

}  // namespace tarnwick::translator::inference::codes
