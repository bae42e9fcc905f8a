// Error and strict-syntax codes of the built-in call handlers, in one place
// so that a test can check each is raised somewhere.
#pragma once

namespace tarnwick::parser::call_codes {

// User errors (UserException).
inline constexpr const char *kConcatWsWithoutSeparator = "CONCAT_WS-SEPARATOR-MISSING";
inline constexpr const char *kCastInvalidFunction = "CAST-INVALID-FUNCTION";
inline constexpr const char *kSourceFunctionInvalidProperties = "SOURCE-FUNCTION-INVALID-PROPERTIES";
inline constexpr const char *kExternalTableInvalidColumns = "EXTERNAL-TABLE-INVALID-COLUMNS";
inline constexpr const char *kExternalColumnsUnknownSource = "EXTERNAL-COLUMNS-UNKNOWN-SOURCE";
inline constexpr const char *kExternalColumnsInvalidSource = "EXTERNAL-COLUMNS-INVALID-SOURCE";
inline constexpr const char *kInlineColumnsInvalidSource = "INLINE_COLUMNS-INVALID-SOURCE";
inline constexpr const char *kExternalFunctionUnknown = "EXTERNAL-FUNCTION-NOT-SUPPORTED";
inline constexpr const char *kAggregateNotEnoughArguments = "AGGREGATE-FUNCTION-NOT-ENOUGH-ARGUMENTS";
inline constexpr const char *kAggregateNotRecognized = "AGGREGATE-FUNCTION-NOT-RECOGNIZED";
inline constexpr const char *kAggregateTooManyArguments = "AGGREGATE-FUNCTION-TOO-MANY-ARGUMENTS";
inline constexpr const char *kAggregateOrderByNotSupported = "AGGREGATE-FUNCTION-ORDER-BY-NOT-SUPPORTED";
inline constexpr const char *kAggregateLimitNotSupported = "AGGREGATE-FUNCTION-LIMIT-NOT-SUPPORTED";
inline constexpr const char *kTransformQueryNotFound = "TRANSFORM_CUA-QUERY-NOT-FOUND";
inline constexpr const char *kTransformMethodNotSingle = "TRANSFORM_CUA-METHOD-NOT-SINGLE";
inline constexpr const char *kTransformMethodNotFound = "TRANSFORM_CUA-METHOD-NOT-FOUND";
inline constexpr const char *kTransformByNotSingle = "TRANSFORM_CUA-BY-NOT-SINGLE";
inline constexpr const char *kDateUnitIsMissing = "DATE-UNIT-IS_MISSING";
inline constexpr const char *kDateUnitNotRecognized = "DATE-UNIT-NOT-RECOGNIZED";

// Strict-syntax infringements (recorded, never raised).
inline constexpr const char *kUseExternalColumns = "USE-EXTERNAL_COLUMNS";

}  // namespace tarnwick::parser::call_codes
