// Error codes raised by the shared foundations, in one place so that a test
// can check that each is raised somewhere and the host can rely on the texts.
#pragma once

namespace tarnwick::shared::codes {

// Enumerations
inline constexpr const char *STRING_DOES_NOT_MATCH_ANY_KNOWN_ENUM_FORMAT =
    "STRING-DOES-NOT-MATCH-ANY-KNOWN-ENUM-FORMAT";
inline constexpr const char *LANGUAGE_NOT_SUPPORTED_BY_SQLGLOT = "LANGUAGE-NOT-SUPPORTED-BY-SQLGLOT";
inline constexpr const char *TYPE_ALREADY_LIST_TYPE = "TYPE-ALREADY-LIST-TYPE";
inline constexpr const char *TYPE_NOT_IN_SUBSET_LIST = "TYPE-NOT-IN-SUBSET-LIST";
inline constexpr const char *LIST_TYPE_NOT_IN_ALL_TYPES_TO_TYPELISTS = "LIST-TYPE-NOT-IN-ALL-TYPES-TO-TYPELISTS";

// Per-request context and output record
inline constexpr const char *UNAUTHORIZED = "UNAUTHORIZED";
inline constexpr const char *OUTPUT_NOT_A_LIST = "OUTPUT-NOT-A-LIST";
inline constexpr const char *EXCEEDED_MAX_REFERENCE_RECURSION = "EXCEEDED-MAX-REFERENCE-RECURSION";

// Rewrite summaries
inline constexpr const char *LOCAL_FEATURES_HOOKS_MISSING = "LOCAL-FEATURES-HOOKS-MISSING";

// Hashes
inline constexpr const char *ALPHANUMHASH_ON_NONE = "ALPHANUMHASH-ON-NONE";

// List helpers
inline constexpr const char *IMPOSSIBLE_TO_DEDUPLICATE = "IMPOSSIBLE-TO-DEDUPLICATE";
inline constexpr const char *ITEM_IS_NOT_AN_IDENTIFIER_EXPR = "ITEM-IS-NOT-AN-IDENTIFIER-EXPR";
inline constexpr const char *ITEM_IS_NOT_AN_IDENTIFIER_EXPR_OTHERWISE_IT_WOULD_HAVE_A_VALUE =
    "ITEM-IS-NOT-AN-IDENTIFIER-EXPR-OTHERWISE-IT-WOULD-HAVE-A-VALUE";

// Printers and walks over user-shaped values
inline constexpr const char *VALUE_TOO_DEEP = "VALUE-TOO-DEEP";

}  // namespace tarnwick::shared::codes
