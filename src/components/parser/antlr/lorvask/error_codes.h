// Error and strict-syntax codes raised by the parse-tree listener, in one
// place so that a test can check each is raised somewhere.
#pragma once

namespace tarnwick::parser::lorvask_codes {

// Internal inconsistencies (ApplicationException).
inline constexpr const char *kErrorInGetChildrenByClassname = "ERROR-IN-GET-CHILDREN-BY-CLASSNAME";
inline constexpr const char *kOperatorNotRegistered1 = "OPERATOR-NOT-REGISTERED-1";
inline constexpr const char *kOperatorNotRegistered2 = "OPERATOR-NOT-REGISTERED-2";
inline constexpr const char *kOperatorNotRegistered3 = "OPERATOR-NOT-REGISTERED-3";
inline constexpr const char *kListenerAssertion = "LISTENER-ASSERTION-FAILED";

// User errors (UserException).
inline constexpr const char *kLiteralTypeNonSupported = "LITERAL-TYPE-NON-SUPPORTED";
inline constexpr const char *kLiteralSignNotSupported = "LITERAL-SIGN-NOT-SUPPORTED";
inline constexpr const char *kUnaryOperatorNotSupported = "UNARY-OPERATOR-NOT-SUPPORTED";
inline constexpr const char *kUnknownBitwiseOperator = "UNKNOWN-BITWISE-OPERATOR";
// Raised by exitGenericFunction for a plain call, NAME(args), of a name that has an operator
// syntax; the message points to NAME_FN.
inline constexpr const char *kFunctionNotSupportedAsGeneric = "FUNCTION-NOT-SUPPORTED-AS-GENERIC";
// The chained counterpart, base.NAME(args), raised by exitChainableFunction.
inline constexpr const char *kFunctionNotSupportedAsGenericChainable = "FUNCTION-NOT-SUPPORTED-AS-GENERIC-CHAINABLE";
// Raised when TRANSFORM arrives as an ordinary chained call instead of .TRANSFORM(query).
inline constexpr const char *kSyntaxErrorInTransformChainable = "SYNTAX-ERROR-IN-TRANSFORM-CHAINABLE";
// Shared by plain and chained calls, through refuse_bind_function.
inline constexpr const char *kBindConstructInvalid = "BIND-CONSTRUCT-INVALID";
// Raised for `?`; `$n` is the accepted form.
inline constexpr const char *kPositionalParameterNotSupported = "POSITIONAL-PARAMETER-NOT-SUPPORTED";
inline constexpr const char *kTypeStackIsNone = "TYPE-STACK-IS-NONE";
inline constexpr const char *kPopEmptyList = "POP-EMPTY-LIST";
inline constexpr const char *kRowFieldError = "ROW-FIELD-ERROR";
inline constexpr const char *kNumberOutOfRange = "NUMBER-OUT-OF-RANGE";
inline constexpr const char *kPositionNotAnInteger = "POSITION-NOT-AN-INTEGER";

// Strict-syntax infringements (recorded, never raised).
inline constexpr const char *kUseArray = "USE-ARRAY";
// Independent of the keyword check: LIST[...] records both USE-ARRAY and this code.
inline constexpr const char *kUseParensArray = "USE-PARENS-ARRAY";
// Recorded for the STRUCT keyword, whichever brackets follow it.
inline constexpr const char *kUseRow = "USE-ROW";
// Recorded for square brackets, so STRUCT[...] yields this code as well as USE-ROW.
inline constexpr const char *kUseParensRow = "USE-PARENS-ROW";
inline constexpr const char *kUseCanonicalType = "USE-CANONICAL-TYPE";
inline constexpr const char *kUseAngleBracketsArray = "USE-ANGLE-BRACKETS-ARRAY";
inline constexpr const char *kUseAngleBracketsRow = "USE-ANGLE-BRACKETS-ROW";

}  // namespace tarnwick::parser::lorvask_codes
