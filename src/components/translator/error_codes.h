// Error codes raised by the translator components, in one place so that a
// test can check that each is raised somewhere and the host can rely on the
// texts. The namespace codes are written with underscores, the way the host
// has always seen them.
#pragma once

#include "components/translator/inference/error_codes.h"

namespace tarnwick::translator::codes {

// Namespaces and name resolution
inline constexpr const char *MULTIPLE_UNNAMED_NAMESPACES = "MULTIPLE_UNNAMED_NAMESPACES";
inline constexpr const char *INVALID_NAMESPACE_NAME = "INVALID_NAMESPACE_NAME";
inline constexpr const char *FEATURE_NAME_UNDERSCORE = "FEATURE_NAME_UNDERSCORE";
inline constexpr const char *DUPLICATE_FEATURE_DEFINITION = "DUPLICATE_FEATURE_DEFINITION";
inline constexpr const char *INVALID_ALIAS_REFERENCE = "INVALID_ALIAS_REFERENCE";
inline constexpr const char *ALIAS_NOT_FOUND = "ALIAS_NOT_FOUND";

// Literal values of parsed statements
inline constexpr const char *INVALID_INTERVAL_LITERAL = "INVALID-INTERVAL-LITERAL";
inline constexpr const char *INVALID_BOOLEAN_LITERAL = "INVALID-BOOLEAN-LITERAL";
inline constexpr const char *INVALID_VALUE_FOR_LITERAL_TYPE = "INVALID-VALUE-FOR-LITERAL-TYPE";

// Parameter identifier replacement
inline constexpr const char *PARAM_MUST_BE_STR_OR_NONE = "PARAM-MUST-BE-STR-OR-NONE";
inline constexpr const char *PARAM_MUST_BE_STR_OR_LIST_OR_NONE = "PARAM-MUST-BE-STR-OR-LIST-OR-NONE";

// Feature construction
inline constexpr const char *MISSING_KEY_TYPE = "MISSING-KEY-TYPE";
inline constexpr const char *LITERAL_NON_SUPPORTED = "LITERAL-NON-SUPPORTED";
inline constexpr const char *PARAMS_ENTRY_MISSING = "PARAMS-ENTRY-MISSING";
// An EXTEND call with more "as_fields" entries than features to name them from.
inline constexpr const char *EXTEND_AS_FIELDS_OUT_OF_RANGE = "EXTEND-AS-FIELDS-OUT-OF-RANGE";

// Local feature naming and registration
inline constexpr const char *DUPLICATE_BINDING_DEFINITION = "DUPLICATE_BINDING_DEFINITION";

// A call written without a function name (`(1, 2)` parses as one): kept by
// extraction so that FORMAT can print it back, refused where translation
// looks the called name up.
inline constexpr const char *kFunctionNameEmpty = "FUNCTION-NAME-EMPTY";

// Layer planning
inline constexpr const char *kCycleDetected = "CYCLE-DETECTED";
inline constexpr const char *kLayeringError = "LAYERING_ERROR";
inline constexpr const char *kNoFeaturesToDisplay = "NO-FEATURES-TO-DISPLAY";
inline constexpr const char *kTopologicalOrderIncoherences = "TOPOLOGICAL-ORDER-INCOHERENCES1";
inline constexpr const char *kDependencyChainTooDeep = "DEPENDENCY-CHAIN-TOO-DEEP";

// Local function registry of user functions
inline constexpr const char *kCantFindUdfInRegistry = "CAN-T-FIND-UDF-IN-REGISTRY";
inline constexpr const char *kFeatureCannotBeNone = "FEATURE-CANNOT-BE-NONE";
inline constexpr const char *kFunctionNotCallable = "FUNCTION-NOT-CALLABLE";
inline constexpr const char *kFunctionNotFound = "FUNCTION-NOT-FOUND";
inline constexpr const char *kMacroNotSupported = "MACRO-NOT-SUPPORTED";

// The codes of layer planning and of the loader (checked by their coverage test).
inline constexpr const char *kLayerPlanningCodes[] = {
    kCycleDetected, kLayeringError, kNoFeaturesToDisplay, kTopologicalOrderIncoherences, kDependencyChainTooDeep,
    kCantFindUdfInRegistry, kFeatureCannotBeNone, kFunctionNotCallable, kFunctionNotFound, kMacroNotSupported,
};
// SQL writer query module

// Literal display.
inline constexpr const char *kDisplayLiteralTokenNotLiteral = "DISPLAY-LITERAL-TOKEN-NOT-LITERAL";
inline constexpr const char *kDisplayLiteralTokenNotScalarLiteral = "DISPLAY-LITERAL-TOKEN-NOT-SCALAR-LITERAL";
inline constexpr const char *kDisplayLiteralTokenNotBooleanLiteral = "DISPLAY-LITERAL-TOKEN-NOT-BOOLEAN-LITERAL";
inline constexpr const char *kDisplayLiteralTokenUnsupported = "DISPLAY-LITERAL-TOKEN-UNSUPPORTED";

// Expression renderer.
inline constexpr const char *kJexprLanguageRequired = "JEXPR-LANGUAGE-REQUIRED";
inline constexpr const char *kJexprShouldNotBeAList = "JEXPR-SHOULD-NOT-BE-A-LIST";
inline constexpr const char *kJexprMustBeAnExpr = "JEXPR-MUST-BE-AN-EXPR";
inline constexpr const char *kJexprShouldNotBeRow = "JEXPR-SHOULD-NOT-BE-ROW";
inline constexpr const char *kNodeNotLiteralOrIdentifier = "NODE-NOT-LITERAL-OR-IDENTIFIER";
inline constexpr const char *kJexprTemplateFactoryRequired = "JEXPR-TEMPLATE-FACTORY-REQUIRED";
inline constexpr const char *kJexprCannotFindTemplate = "JEXPR-CANNOT-FIND-TEMPLATE";
inline constexpr const char *kEarlySqlEvaluationFailure = "EARLY-SQL-EVALUATION-FAILURE";
inline constexpr const char *kUnsupportedTemplateType = "UNSUPPORTED-TEMPLATE-TYPE";

// Template context functions.
inline constexpr const char *kReferenceNotFound = "REFERENCE-NOT-FOUND";
inline constexpr const char *kGetWhereByLayerNotExpr = "GET-WHERE-BY-LAYER-NOT-EXPR";

// Query plan stages.
inline constexpr const char *kNoFieldsOrFeaturesToComputeOrReport = "NO-FIELDS-OR-FEATURES-TO-COMPUTE-OR-REPORT";
inline constexpr const char *kExtendIsMultiple = "EXTEND-IS-MULTIPLE";
inline constexpr const char *kUnsupportedTypeForFeatureBase = "UNSUPPORTED-TYPE-FOR-FEATURE-BASE";

// Dialect argument refusals of library functions (functions/language_params.h)
inline constexpr const char *STRPOS_INSTANCE_NOT_SUPPORTED = "STRPOS-INSTANCE-NOT-SUPPORTED";
inline constexpr const char *SPLIT_LIMIT_NOT_SUPPORTED = "SPLIT-LIMIT-NOT-SUPPORTED";
inline constexpr const char *REGEX_GROUP_NOT_SUPPORTED = "REGEX-GROUP-NOT-SUPPORTED";
inline constexpr const char *REGEX_REPLACEMENT_NOT_SUPPORTED = "REGEX-REPLACEMENT-NOT-SUPPORTED";

// SQL writer driver and its layer writers (query/create_query, query_sql/)

// Entry checks of the driver.
inline constexpr const char *kQueryAttributesNotSet = "QUERY-ATTRIBUTES-NOT-SET";
inline constexpr const char *kNotValidInGeneral = "NOT-VALID-IN-GENERAL";
inline constexpr const char *kNotValidForTransform = "NOT-VALID-FOR-TRANSFORM";
inline constexpr const char *kNotValidForPersistence = "NOT-VALID-FOR-PERSISTENCE";
inline constexpr const char *kNotValidForEvaluation = "NOT-VALID-FOR-EVALUATION";
inline constexpr const char *kLanguageNotImplemented = "LANGUAGE-NOT-IMPLEMENTED";
inline constexpr const char *kLanguageNotSupported = "LANGUAGE-NOT-SUPPORTED";
// Plan and stages.
inline constexpr const char *kLayerPlanEmpty = "LAYER-PLAN-EMPTY";
inline constexpr const char *kNoFieldsOrFeaturesToComputeOrReportOnOneLayer =
    "NO-FIELDS-OR-FEATURES-TO-COMPUTE-OR-REPORT-ON-ONE-LAYER";
// The code of a kind that needs exactly one feature to compute is the
// kind's text form followed by this suffix ("CteTypeEnum.AGGREGATE-IS-MULTIPLE").
inline constexpr const char *kIsMultipleSuffix = "-IS-MULTIPLE";
inline constexpr const char *kWhereForThisLayerNotEmpty = "WHERE-FOR-THIS-LAYER-NOT-EMPTY";
inline constexpr const char *kUnnestWithReport = "UNNEST-WITH-REPORT";
inline constexpr const char *kCteTypeWithoutWriter = "CTE-TYPE-WITHOUT-WRITER";
inline constexpr const char *kNothingToComputeOnLayer = "NOTHING-TO-COMPUTE-ON-LAYER";
// A SOURCE layer whose table feature does not have the shape the feature-table rewrite gives it.
inline constexpr const char *kSourceLayerMalformed = "SOURCE-LAYER-MALFORMED";
// Aggregate layers.
inline constexpr const char *kAggregateGroupByNotArray = "AGGREGATE-GROUP-BY-NOT-ARRAY";
inline constexpr const char *kAggregateWithReport = "AGGREGATE-WITH-REPORT";
inline constexpr const char *kOnlyAggregateFunctionsAllowed = "ONLY-AGGREGATE-FUNCTIONS-ALLOWED";
inline constexpr const char *kOnlyOneGroupByAllowed = "ONLY-ONE-GROUP-BY-ALLOWED";
// Array layers and transforms in a dialect that has no form of them raise
// type inference's "TRANSFORM-NOT-IMPLEMENTED", the code it gives TRANSFORM_A
// and TRANSFORM_C there: one constant, named here for the writers.
inline constexpr const char *kArrayLayerTransformNotImplemented = inference::codes::kTransformNotImplemented;

// EXTEND, UNNEST and array merge join layers (query_sql/{extend,unnest,array_merge_join}).
inline constexpr const char *kLanguageNotSet = "LANGUAGE-NOT-SET";
inline constexpr const char *kExtendNoName = "EXTEND-NO-NAME";
inline constexpr const char *kExtendBaseTypeError = "EXTEND-BASE-TYPE-ERROR";
inline constexpr const char *kExtendFunctionError = "EXTEND-FUNCTION-ERROR";
// A binding of an aggregated EXTEND that names no field of the base.
inline constexpr const char *kExtendBindingFieldNotFound = "EXTEND-BINDING-FIELD-NOT-FOUND";
inline constexpr const char *kUnsupportedLanguageForUnnest = "UNSUPPORTED-LANGUAGE-FOR-UNNEST";
// A join field that one of the merged arrays' records does not have.
inline constexpr const char *kArrayMergeJoinFieldMissing = "ARRAY-MERGE-JOIN-FIELD-MISSING";
// A merged operand that is not an array of records (or no operand at all).
inline constexpr const char *kArrayMergeJoinNotArrayOfRows = "ARRAY-MERGE-JOIN-NOT-ARRAY-OF-ROWS";

// SQL writer transforms (query_sql/transform_*)
inline constexpr const char *kTransformLanguageNotSet = "LANGUAGE-NOT-SET";
inline constexpr const char *kTransformUMissingParams = "TRANSFORM-U-MISSING-PARAMS";
inline constexpr const char *kTransformImportFeatureNotPure = "TRANSFORM-IMPORT-FEATURE-NOT-PURE";
inline constexpr const char *kFeaturesNonAffectedNotSet = "FEATURES-NON-AFFECTED-NOT-SET";
inline constexpr const char *kTransformLSelectEmpty = "TRANSFORM-L-SELECT-EMPTY";
inline constexpr const char *kOrderByAndOrderByAscDescMismatch = "ORDER-BY-AND-ORDER-BY-ASC-DESC-MISMATCH";
inline constexpr const char *kFunctionNotTransformL = "FUNCTION-NOT-TRANSFORM-L";
// A nested request's output that is not a [name, type text] pair.
inline constexpr const char *kQueryOutputNotAPair = "QUERY-OUTPUT-NOT-A-PAIR";
// A nested request that recorded none of the entries a transform reads.
inline constexpr const char *kNestedQueryEntryMissing = "NESTED-QUERY-ENTRY-MISSING";
// A transform whose `from` is not an array of rows.
inline constexpr const char *kTransformNotArrayOfRows = "TRANSFORM-NOT-ARRAY-OF-ROWS";

inline constexpr const char *kTransformWriterCodes[] = {
    kTransformLanguageNotSet, kTransformUMissingParams, kTransformImportFeatureNotPure, kFeaturesNonAffectedNotSet,
    kTransformLSelectEmpty, kOrderByAndOrderByAscDescMismatch, kFunctionNotTransformL, kQueryOutputNotAPair,
    kTransformNotArrayOfRows, kNestedQueryEntryMissing, kArrayLayerTransformNotImplemented,
};

}  // namespace tarnwick::translator::codes
