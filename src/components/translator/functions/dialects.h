// The dialects the function library writes, in the order in which goldens
// and the support matrix list them.
#pragma once

#include "shared/enums.h"

namespace tarnwick::translator::functions {

inline constexpr shared::LanguageEnum kLibraryDialects[] = {shared::LanguageEnum::TRINO, shared::LanguageEnum::DUCKDB,
                                                            shared::LanguageEnum::BIGQUERY, shared::LanguageEnum::DATAFUSION};

}  // namespace tarnwick::translator::functions
