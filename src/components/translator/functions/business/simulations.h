// The SQL text builders of deterministic sampling (business/simulations.cpp),
// which the sampling templates call as globals while they render. Every
// pseudo-random value is computed in the written SQL from a hashing key: the
// first 15 hexadecimal digits of the key's MD5 read as an integer, divided
// by 2^60.
#pragma once

#include <string>

#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::translator::functions {

// The SQL of the key's number in [0, 1) for DuckDB, Trino, BigQuery or
// DataFusion (a call of the engine's own hash01 function there). Any other
// language raises ApplicationException "HASH01-LANGUAGE-NON-SUPPORTED".
std::string hash01(shared::LanguageEnum language, const std::string &hashing_key);
// lower + (upper - lower) * hash01; `lower` and `upper` are numbers or SQL texts.
std::string generate_sql_uniform(shared::LanguageEnum language, const std::string &hashing_key, const shared::Value &lower,
                                 const shared::Value &upper);
// A normal draw (Box-Muller over the keys prefixed 'X_' and 'Y_') clamped
// to [lower, upper].
std::string generate_sql_normal(shared::LanguageEnum language, const std::string &hashing_key, const shared::Value &mean,
                                const shared::Value &stdev, const shared::Value &lower, const shared::Value &upper);

}  // namespace tarnwick::translator::functions
