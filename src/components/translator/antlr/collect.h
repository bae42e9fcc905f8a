// Collection of the feature values a request defines: the features of its
// CREATE FEATURE and CREATE FEATURES statements, each stamped with the
// statement's applicable properties (merged over the request's global
// ones), its statement number and whether a SELECT (or SHOW CREATE
// FEATURES) of the request selects it.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "components/parser/antlr/models.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// The statement properties a feature carries, in merge order. USE aliases
// ("namespace_used_multiple") travel with them so that the namespace step
// can resolve `_alias.NAME` references.
inline constexpr std::array<std::string_view, 5> kApplicableProperties = {
    "namespace_used", "namespace_in", "mode_overwrite", "mode_temporary", "namespace_used_multiple"};

// Null, or the pair (null, null) that a property written without a value holds.
bool _property_is_null(const Value &property_value);

// For each applicable name: the statement's value when it has one, else the
// global value when it has one, else nothing.
ValueMap _get_applicable_properties(const Value &used_local_properties, const Value &used_global_properties);

// New mappings, one per feature of the defining statements (CREATE FEATURE
// records first, then CREATE FEATURES records), with "properties",
// "query_num" and "to_select" overlaid; the records are left unchanged.
ValueList get_antlr_features_from_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                const Value &used_global_properties);

}  // namespace tarnwick::translator::antlr
