// Every error code that the data model raises, in one place (the host
// shows the code texts, so they are part of the interface).
#pragma once

#include <array>
#include <string_view>

namespace tarnwick::datamodel::codes {

// Gives each error code as a compile-time C string and then gathers the same constants into one
// array of string views. Code that raises an error names the constant, so a misspelt code fails to
// compile instead of reaching the host as a new text. The array lets a caller walk or search the
// codes without naming them one by one. The two parts are tied by hand: a code added or removed
// above has to be added or removed in the array too.
inline constexpr const char *kArgumentTupleMustHave25Elements = "ARGUMENT-TUPLE-MUST-HAVE-2-5-ELEMENTS";
inline constexpr const char *kDecimalWithoutWidthOrScale = "DECIMAL-WITHOUT-WIDTH-OR-SCALE";
inline constexpr const char *kExprMustBeAnExpr = "EXPR-MUST-BE-AN-EXPR";
inline constexpr const char *kExprNotSupported = "EXPR-NOT-SUPPORTED";
inline constexpr const char *kExprNotSupportedForSerialization = "EXPR-NOT-SUPPORTED-FOR-SERIALIZATION";
inline constexpr const char *kExprTooDeep = "EXPR-TOO-DEEP";
// Raised by the typed readers of an expression, such as get_value_int, when the held value has no
// form of the asked kind; the message carries the expression's repr.
inline constexpr const char *kExprWrongKind = "EXPR-WRONG-KIND";
inline constexpr const char *kFeatureDefinitionInvalid = "FEATURE-DEFINITION-INVALID";
inline constexpr const char *kFeatureDependenciesRequired = "FEATURE-DEPENDENCIES-REQUIRED";
inline constexpr const char *kFeatureIdRequired = "FEATURE-ID-REQUIRED";
inline constexpr const char *kFeatureNotInLocalFeatures = "FEATURE-NOT-IN-LOCAL-FEATURES";
inline constexpr const char *kFeatureTypeRequired = "FEATURE-TYPE-REQUIRED";
inline constexpr const char *kFunctionAlreadyRegistered = "FUNCTION-ALREADY-REGISTERED";
inline constexpr const char *kFunctionNameRequired = "FUNCTION-NAME-REQUIRED";
inline constexpr const char *kFunctionLibraryLoadFailed = "FUNCTION-LIBRARY-LOAD-FAILED";
inline constexpr const char *kFunctionNotFound = "FUNCTION-NOT-FOUND";
inline constexpr const char *kFunctionNotSupportedInDialect = "FUNCTION-NOT-SUPPORTED-IN-DIALECT";
// Raised with a UserException by deserialize_interval, while the kind and depth errors of
// expressions use ApplicationException.
inline constexpr const char *kIntervalNotValid = "INTERVAL-NOT-VALID";
inline constexpr const char *kInvalidOutTupleLength = "INVALID-OUT-TUPLE-LENGTH";
inline constexpr const char *kLanguageRequired = "LANGUAGE-REQUIRED";
inline constexpr const char *kLocalFeaturesOperationNotRegistered = "LOCAL-FEATURES-OPERATION-NOT-REGISTERED";
inline constexpr const char *kLocalFeaturesOperationUnknown = "LOCAL-FEATURES-OPERATION-UNKNOWN";
inline constexpr const char *kOperatorAlreadyRegistered = "OPERATOR-ALREADY-REGISTERED";
inline constexpr const char *kSqlNameInvalid = "SQL-NAME-INVALID";
inline constexpr const char *kSqlTextHoldsNul = "SQL-TEXT-HOLDS-NUL";
inline constexpr const char *kSqlmFeatureComputedDatatypeIsNone = "SQLM-FEATURE-COMPUTED-DATATYPE-IS-NONE";
inline constexpr const char *kTypeDeserializationFailed = "TYPE-DESERIALIZATION-FAILED";
inline constexpr const char *kTypeFamilyNotXxxint = "TYPE-FAMILY-NOT-XXXINT";
inline constexpr const char *kTypeNotSupported = "TYPE-NOT-SUPPORTED";
inline constexpr const char *kTypeNotXxxint = "TYPE-NOT-XXXINT";
inline constexpr const char *kTypeTooDeep = "TYPE-TOO-DEEP";
inline constexpr const char *kUdfConfigInvalid = "UDF-CONFIG-INVALID";
inline constexpr const char *kUnifyTypesEmpty = "UNIFY-TYPES-EMPTY";
inline constexpr const char *kUnnamedDependenciesMustBeADictionary = "UNNAMED-DEPENDENCIES-MUST-BE-A-DICTIONARY";
// Covers values and expressions alike when JSON is written: expr.cpp uses this code, not
// EXPR-TOO-DEEP, for both of its nesting checks.
inline constexpr const char *kValueTooDeep = "VALUE-TOO-DEEP";

// The length is written out, so it has to change with the list. With more entries than 35 the
// array does not compile; with fewer it still does, and the places left over become empty views
// that a search or listing would meet as codes. The views point at the string literals above, so
// they stay valid for the whole run.
inline constexpr std::array<std::string_view, 35> kAll = {
    kArgumentTupleMustHave25Elements,
    kDecimalWithoutWidthOrScale,
    kExprMustBeAnExpr,
    kExprNotSupported,
    kExprNotSupportedForSerialization,
    kExprTooDeep,
    kExprWrongKind,
    kFeatureDefinitionInvalid,
    kFeatureDependenciesRequired,
    kFeatureIdRequired,
    kFeatureNotInLocalFeatures,
    kFeatureTypeRequired,
    kFunctionAlreadyRegistered,
    kFunctionNameRequired,
    kFunctionLibraryLoadFailed,
    kFunctionNotFound,
    kFunctionNotSupportedInDialect,
    kIntervalNotValid,
    kInvalidOutTupleLength,
    kLanguageRequired,
    kLocalFeaturesOperationNotRegistered,
    kLocalFeaturesOperationUnknown,
    kOperatorAlreadyRegistered,
    kSqlNameInvalid,
    kSqlTextHoldsNul,
    kSqlmFeatureComputedDatatypeIsNone,
    kTypeDeserializationFailed,
    kTypeFamilyNotXxxint,
    kTypeNotSupported,
    kTypeNotXxxint,
    kTypeTooDeep,
    kUdfConfigInvalid,
    kUnifyTypesEmpty,
    kUnnamedDependenciesMustBeADictionary,
    kValueTooDeep,
};

}  // namespace tarnwick::datamodel::codes
