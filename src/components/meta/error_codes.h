// Error codes of the metaprogramming pre-processor.
#pragma once

namespace tarnwick::meta::codes {

// Text that is not UTF-8 cannot be scanned by character.
inline constexpr const char *kInvalidText = "META-INVALID-UTF8";

// Work past the budget of one request (see budget.h).
inline constexpr const char *kTooComplex = "META-TOO-COMPLEX";

// Constant evaluation.
inline constexpr const char *kQueryEvaluationFailed = "META-QUERY-EVALUATION-FAILED";
inline constexpr const char *kQueryEvaluationUnexpectedResult = "META-QUERY-EVALUATION-UNEXPECTED-RESULT";

// Token replacement.
inline constexpr const char *kUndefinedConstant = "META-UNDEFINED-CONSTANT";
inline constexpr const char *kMissingTypeEvaluationResult = "META-MISSING-TYPE-EVALUATION-RESULT";
inline constexpr const char *kEchoNotVarchar = "META-ECHO-NOT-VARCHAR";
inline constexpr const char *kLiteralNotWritable = "META-LITERAL-NOT-WRITABLE";

// @BIND_KEYSET.
inline constexpr const char *kBindKeysetInvalidFormat = "META-BIND-KEYSET-INVALID-FORMAT";
inline constexpr const char *kBindKeysetArgNotEvaluated = "META-BIND-KEYSET-ARG-NOT-EVALUATED";
inline constexpr const char *kNoRegistrySqlSession = "NO-REGISTRY-SQL-SESSION";
inline constexpr const char *kBindKeysetNotFound = "META-BIND-KEYSET-NOT-FOUND";
inline constexpr const char *kBindKeysetInvalidPlaceholder = "META-BIND-KEYSET-INVALID-PLACEHOLDER";
inline constexpr const char *kBindKeysetMissingArg = "META-BIND-KEYSET-MISSING-ARG";
inline constexpr const char *kBindKeysetNullArg = "META-BIND-KEYSET-NULL-ARG";

}  // namespace tarnwick::meta::codes
