// Error codes that the translation pipeline raises. Three belong to
// neighbours and are only re-exported here so that one list names every
// refusal of the pipeline: the request entry's "REFERENCE-REQUIRED", the
// data model's "LANGUAGE-REQUIRED" and "FEATURE-TYPE-REQUIRED", and the
// shared nesting bound "EXCEEDED-MAX-REFERENCE-RECURSION".
#pragma once

#include "components/orchestrator/error_codes.h"
#include "datamodel/error_codes.h"
#include "shared/error_codes.h"

namespace tarnwick::translator::fetch_codes {

// A Snowflake request is written in Trino and then refused.
inline constexpr const char *kSqlglotLateTranslationNotImplemented = "SQLGLOT-LATE-TRANSLATION-NOT-IMPLEMENTED";

inline constexpr const char *kLanguageRequired = datamodel::codes::kLanguageRequired;
inline constexpr const char *kReferenceRequired = orchestrator::codes::kReferenceRequired;
inline constexpr const char *kExceededMaxReferenceRecursion = shared::codes::EXCEEDED_MAX_REFERENCE_RECURSION;
inline constexpr const char *kFeatureTypeRequired = datamodel::codes::kFeatureTypeRequired;
// A rewrite that must answer the new final nodes answered something else.
inline constexpr const char *kComponentResultInvalid = orchestrator::codes::kComponentResultInvalid;

inline constexpr const char *kAll[] = {
    kSqlglotLateTranslationNotImplemented, kLanguageRequired, kReferenceRequired,
    kExceededMaxReferenceRecursion,        kFeatureTypeRequired, kComponentResultInvalid,
};

}  // namespace tarnwick::translator::fetch_codes
