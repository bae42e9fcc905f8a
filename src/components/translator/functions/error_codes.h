// Error codes that the function library's templates raise (through the
// user_error and date_unit globals).
#pragma once

namespace tarnwick::translator::functions::codes {

// A time unit that is not a literal naming one of the accepted units.
inline constexpr const char *kDateUnitNotRecognized = "DATE-UNIT-NOT-RECOGNIZED";
// LIKE / NOT LIKE with an escape character the dialect cannot express.
inline constexpr const char *kLikeEscapeNotSupported = "LIKE-ESCAPE-NOT-SUPPORTED";

}  // namespace tarnwick::translator::functions::codes
