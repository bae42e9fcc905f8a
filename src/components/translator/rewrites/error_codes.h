// Error codes raised by the feature-graph rewrites, in one place so that a
// test can check that each is raised somewhere and the host can rely on the
// texts.
#pragma once

namespace tarnwick::translator::rewrites::codes {

// Constant evaluation
inline constexpr const char *kEvalConstEvaluationFailed = "EVAL-CONST-EVALUATION-FAILED";
inline constexpr const char *kEvalConstUnexpectedResult = "EVAL-CONST-EVALUATION-UNEXPECTED-RESULT";
inline constexpr const char *kEvalConstTypeMismatch = "EVAL-CONST-TYPE-MISMATCH";
// EVAL_CONST written with a formula that is no text or a type that is no type.
inline constexpr const char *kEvalConstMisused = "EVAL-CONST-MISUSED";

// TRANSFORM method
inline constexpr const char *kTransformMethodNotFound = "TRANSFORM-METHOD-NOT-FOUND";
// The USING query of a METHOD LAMBDA that is not one SELECT.
inline constexpr const char *kTransformLQueryNotASelect = "TRANSFORM-L-QUERY-NOT-A-SELECT";
// Aggregates of one METHOD LAMBDA query grouped by different fields.
inline constexpr const char *kTransformLGroupByMixed = "TRANSFORM-L-GROUP-BY-MIXED";

// Bindings
inline constexpr const char *kBoundFeatureNotInput = "BOUND-FEATURE-NOT-INPUT";

// Inline CSV and JSON sources
inline constexpr const char *kCsvEmpty = "EXTERNAL-COLUMNS-CSV-EMPTY";
inline constexpr const char *kCsvParseError = "EXTERNAL-COLUMNS-CSV-PARSE-ERROR";
inline constexpr const char *kCsvNoData = "EXTERNAL-COLUMNS-CSV-NO-DATA";
inline constexpr const char *kCsvMissingColumns = "EXTERNAL-COLUMNS-CSV-MISSING-COLUMNS";
inline constexpr const char *kCsvColumnMismatch = "EXTERNAL-COLUMNS-CSV-COLUMN-MISMATCH";
inline constexpr const char *kJsonEmpty = "EXTERNAL-COLUMNS-JSON-EMPTY";
inline constexpr const char *kJsonParseError = "EXTERNAL-COLUMNS-JSON-PARSE-ERROR";
inline constexpr const char *kJsonNotArray = "EXTERNAL-COLUMNS-JSON-NOT-ARRAY";
inline constexpr const char *kJsonEmptyArray = "EXTERNAL-COLUMNS-JSON-EMPTY-ARRAY";
inline constexpr const char *kJsonNotObject = "EXTERNAL-COLUMNS-JSON-NOT-OBJECT";
inline constexpr const char *kJsonMissingKeys = "EXTERNAL-COLUMNS-JSON-MISSING-KEYS";

// EXTERNAL_COLUMNS
inline constexpr const char *kExternalTableInvalidColumns = "EXTERNAL-TABLE-INVALID-COLUMNS";
inline constexpr const char *kExternalTableNoBoundColumns = "EXTERNAL-TABLE-NO-BOUND-COLUMNS";
inline constexpr const char *kExternalTableUnknownSource = "EXTERNAL-TABLE-UNKNOWN-SOURCE";
inline constexpr const char *kExternalTableUnsupportedBoundExpression = "EXTERNAL-TABLE-UNSUPPORTED-BOUND-EXPRESSION";
// A feature bound by BIND TO whose name the join condition cannot refer to.
inline constexpr const char *kExternalTableBoundFeatureNameInvalid = "EXTERNAL-TABLE-BOUND-FEATURE-NAME-INVALID";

// External SQL and view split
inline constexpr const char *kExternalInvalidType = "EXTERNAL-INVALID-TYPE";
inline constexpr const char *kFieldNotFound = "FIELD-NOT-FOUND";
// The generated query feature's name is held by another feature.
inline constexpr const char *kExternalQueryNameTaken = "EXTERNAL-QUERY-NAME-TAKEN";

// VARIANT, macro, UDF and prepared-statement rewrites
inline constexpr const char *kExprNotAnExpr = "EXPR-NOT-AN-EXPR";
inline constexpr const char *kSerializationTypeNotSupported = "SERIALIZATION-TYPE-NOT-SUPPORTED";
inline constexpr const char *kParameterNotFound = "PARAMETER-NOT-FOUND";
inline constexpr const char *kVariantProblemTransformedParam = "VARIANT-PROBLEM-TRANSFORMED-PARAM";
inline constexpr const char *kVariantAmbiguousA1 = "VARIANT-AMBIGUOUS-A1";
inline constexpr const char *kVariantAmbiguousB1 = "VARIANT-AMBIGUOUS-B1";
inline constexpr const char *kVariantAmbiguousB2 = "VARIANT-AMBIGUOUS-B2";
inline constexpr const char *kMacroNotFound = "MACRO-NOT-FOUND";
// A replacement computed from the feature it replaces (m(s || 'x') for a
// macro over s): the variant would read itself.
inline constexpr const char *kVariantReplacementReadsOrigin = "VARIANT-REPLACEMENT-READS-ORIGIN";
inline constexpr const char *kTooManyPreparedStatements = "TOO_MANY_PREPARED_STATEMENTS";
// A prepared statement's input whose type typing could not tell, so that
// its parameter cannot be declared.
inline constexpr const char *kPreparedStatementInputUntyped = "PREPARED-STATEMENT-INPUT-UNTYPED";
// Internal inconsistencies of the VARIANT rewrite's own records.
inline constexpr const char *kVariantArrayElementNotText = "VARIANT-ARRAY-ELEMENT-NOT-TEXT";
inline constexpr const char *kVariantParamMissing = "VARIANT-PARAM-MISSING";
inline constexpr const char *kVariantFormulaMissing = "VARIANT-FORMULA-MISSING";
inline constexpr const char *kVariantNodeWithoutContext = "VARIANT-NODE-WITHOUT-CONTEXT";

// Aggregation in transforms: called without the query's attributes.
inline constexpr const char *kQueryAttributesRequired = "QUERY-ATTRIBUTES-REQUIRED";

// RELATED
inline constexpr const char *kRelatedComplexExpression = "RELATED-COMPLEX-EXPRESSION";
inline constexpr const char *kRelatedFeatureNotFound = "RELATED-FEATURE-NOT-FOUND";
inline constexpr const char *kRelatedNoInput = "RELATED-NO-INPUT";
inline constexpr const char *kRelatedMultipleInputs = "RELATED-MULTIPLE-INPUTS";

// TRANSFORM_U keys
inline constexpr const char *kTransformMissingAggregationKey = "TRANSFORM-MISSING-AGGREGATION-KEY";

// EXTEND
inline constexpr const char *kExtendWrongBase = "EXTEND-WRONG-BASE";
inline constexpr const char *kExtendWrongBinding = "EXTEND-WRONG-BINDING";
inline constexpr const char *kExtendNothingToAdd = "EXTEND-NOTHING-TO-ADD";
inline constexpr const char *kExtendBindingInferenceFailed = "EXTEND-BINDING-INFERENCE-FAILED";
inline constexpr const char *kExtendBindingFieldNotFound = "EXTEND-BINDING-FIELD-NOT-FOUND";
inline constexpr const char *kExtendEntityMismatch = "EXTEND-ENTITY-MISMATCH";
inline constexpr const char *kExtendUnresolvableFeatures = "EXTEND-UNRESOLVABLE-FEATURES";

// Feature tables
inline constexpr const char *kArgumentShouldBeLiteral = "ARGUMENT-SHOULD-BE-LITERAL";
inline constexpr const char *kFeatureOverwrittenByTableNotFound = "FEATURE-OVERWRITTEN-BY-TABLE-NOT-FOUND";
inline constexpr const char *kBindColumnsNotRegistered = "BIND-COLUMNS-NOT-REGISTERED";
inline constexpr const char *kFeatureNotFoundInLocalFeatures = "FEATURE-NOT-FOUND-IN-LOCAL-FEATURES";
inline constexpr const char *kBindValuesStillPresent = "BIND_VALUES-STILL-PRESENT";
// A BIND_VALUES member whose rows would need another member of its table.
inline constexpr const char *kBindValuesDependsOnBinding = "BIND_VALUES-DEPENDS-ON-BINDING";

}  // namespace tarnwick::translator::rewrites::codes
