// Error codes and messages of the statement and table handlers, in one place.
#pragma once

namespace tarnwick::parser::lorvask::codes {

// Pairs each error code with its fixed text: a constant ending in "Message" belongs to the code
// named before that ending. Codes without such a partner need their text from the place that
// raises them. Being inline constexpr, the constants can be included in many source files and
// still be one definition each.
inline constexpr const char *kCreateModes = "CREATE-FEATURES-MUST-BE-OR-REPLACE-OR-IF-NOT-EXISTS";
inline constexpr const char *kCreateModesMessage = "Create features must be either OR_REPLACE or IF_NOT_EXISTS, not both!";
inline constexpr const char *kCreateIfEmpty = "CREATE-FEATURES-IF-EMPTY-NOT-SUPPORTED";
inline constexpr const char *kCreateIfEmptyMessage =
    "IF EMPTY after the IN namespace is not supported: remove it or check the namespace first";

// DROP and ALTER have separate codes for the same condition, a statement in which no feature
// specification was found.
inline constexpr const char *kDropSpecEmpty = "DROP-FEATURES-SPECIFICATIONS-EMPTY";
inline constexpr const char *kDropSpecEmptyMessage = "No feature specifications found in DROP FEATURES statement";
inline constexpr const char *kAlterSpecEmpty = "ALTER-FEATURES-SPECIFICATIONS-EMPTY";
inline constexpr const char *kAlterSpecEmptyMessage = "No feature specifications found in ALTER FEATURES statement";
inline constexpr const char *kDropSingle = "DROP-FEATURE-SINGLE-NOT-ACTIVE";
inline constexpr const char *kDropSingleMessage = "It has been overwritten by DROP FEATURES.";
inline constexpr const char *kAlterSingle = "ALTER-FEATURE-SINGLE-NOT-ACTIVE";
inline constexpr const char *kAlterSingleMessage = "It has been overwritten by ALTER FEATURES.";
// Has no fixed message here, so a handler that raises it must supply one.
inline constexpr const char *kAlterVerb = "ALTER-FEATURES-VERB-NOT-SUPPORTED";

inline constexpr const char *kInvalidAlias = "INVALID-ALIAS-NAME";
inline constexpr const char *kSelectSome = "SELECT-SOME-ERROR";
inline constexpr const char *kInvalidFunction = "INVALID-FUNCTION";
inline constexpr const char *kInvalidFunctionMessage = "Function function is invalid";
inline constexpr const char *kBindColumnsSource = "BIND-COLUMNS-UNKNOWN-SOURCE";
inline constexpr const char *kBindColumnsSourceMessage = "Unknown source type for BIND_COLUMNS";
// Raised by checked_feature_name, which builds the message itself because it quotes the refused
// name.
inline constexpr const char *kNameLooksLikeKey = "FEATURE-NAME-IS-RESERVED";

}  // namespace tarnwick::parser::lorvask::codes
