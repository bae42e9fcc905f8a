// Error codes that the function library's templates raise (through the
// user_error and date_unit globals).
#pragma once

namespace tarnwick::translator::functions::codes {

// A time unit that is not a literal naming one of the accepted units.
inline constexpr const char *kDateUnitNotRecognized = "DATE-UNIT-NOT-RECOGNIZED";
// LIKE / NOT LIKE with an escape character the dialect cannot express.
inline constexpr const char *kLikeEscapeNotSupported = "LIKE-ESCAPE-NOT-SUPPORTED";

// A DAG function's target feature that the registry holds without a
// dependency map.
inline constexpr const char *kFeatureHasNoDependencies = "FEATURE-HAS-NO-DEPENDENCIES";
// SAMPLE_VALUE with a proportion that is not a plain number when the SQL is
// written.
inline constexpr const char *kSampleValueProportionsNotLiteral = "SAMPLE-VALUE-PROPORTIONS-NOT-LITERAL";
// A hashing builder asked for a language it has no text for.
inline constexpr const char *kHash01LanguageNonSupported = "HASH01-LANGUAGE-NON-SUPPORTED";

}  // namespace tarnwick::translator::functions::codes
