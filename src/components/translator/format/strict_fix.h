// FORMAT ... FIX: the statement's features rewritten in place so that they
// print in the strict form of the language: ROW and ARRAY constructors with
// their own keywords and parentheses, every call under its registered name,
// and binding features moved from WITH to FOR in declaration order.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::format {

// Rewrites the stylistic details of every feature of the set in place.
void apply_strict_fixes(datamodel::LocalFeatures &local_features);

using FixedLists =
    std::tuple<std::vector<std::string>, std::vector<std::string>, std::vector<std::string>, std::vector<std::string>>;
// (CONST, WITH without its binding features, SELECT, FOR with them, sorted by
// declaration order); the moved features' query clause becomes FOR.
FixedLists fix_bind_positions(const std::vector<std::string> &const_features,
                              const std::vector<std::string> &with_features,
                              const std::vector<std::string> &select_features,
                              const std::vector<std::string> &for_features,
                              const datamodel::LocalFeatures &local_features);

// Declaration order of a feature, 999999 when it has none.
int64_t get_decl_order(const std::string &fname, const datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::format
