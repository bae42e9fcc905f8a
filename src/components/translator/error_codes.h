// Error codes of the SQL writer's query module, in one place so that a test
// can check that each is raised somewhere and the host can rely on the texts.
#pragma once

namespace tarnwick::translator::codes {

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

}  // namespace tarnwick::translator::codes
