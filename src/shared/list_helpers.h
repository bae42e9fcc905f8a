// Helpers on lists and names that many stages call: de-duplication, list
// subtraction, flattening, "*" expansion, name checks and namespace
// splitting. None changes its arguments; results keep the input order and
// the first occurrence wins when duplicates are removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/value.h"

namespace tarnwick::shared {

// One ASCII letter or digit, then letters, digits and _ . / : @ #.
bool is_valid_name(std::string_view value);

// {} when value is null, else {key: value}.
Value empty_dict_if_none(const std::string &key, const Value &value);

// The member at idx when 0 <= idx < size (no counting from the end), else default.
Value get_item_at_idx(const ValueList &arr, int64_t idx, Value default_value = Value());

// First occurrence of each value, compared as the host compares hashable
// values (1 == 1.0 == True; enum members equal their names). A list or map
// member is unhashable: TypeError.
ValueList deduplicate_preserve_order(const ValueList &arr);
std::vector<std::string> deduplicate_preserve_order(const std::vector<std::string> &arr);

// The first IdentifierExpr for each distinct `value`; anything else raises
// ApplicationException "IMPOSSIBLE-TO-DEDUPLICATE".
ValueList deduplicate_identifier_expr_preserve_order(const ValueList &arr);

ValueList remove_nones(const ValueList &arr);

// Members that are lists are replaced by their own flattened members, depth
// first. Nesting past kMaxFlattenDepth raises ApplicationException
// "VALUE-TOO-DEEP".
inline constexpr int kMaxFlattenDepth = 500;
ValueList flatten_nested_array(const ValueList &arr);

// Entries of all maps merged in order; the last value wins, the first
// position stays. A member that is not a map: TypeError.
Value flatten_dicts(const ValueList &dict_list);

// Each member equal to item_to_replace becomes all of replacements.
std::vector<std::string> replace_item_by_items(const std::vector<std::string> &lst, std::string_view item_to_replace,
                                               const std::vector<std::string> &replacements);
ValueList replace_item_by_items(const ValueList &lst, std::string_view item_to_replace,
                                const ValueList &replacements);

// Multiset difference (each removal takes the earliest occurrence).
std::vector<std::string> subtract_arrays_ordered(const std::vector<std::string> &main,
                                                 const std::vector<std::string> &to_remove);
// Every occurrence of every text of to_remove is dropped.
std::vector<std::string> subtract_arrays_all(const std::vector<std::string> &main,
                                             const std::vector<std::string> &to_remove);

// (namespace, name) split at the last "."; nullopt namespace when there is none.
std::pair<std::optional<std::string>, std::string> get_namespace(std::string_view feature_name);

}  // namespace tarnwick::shared
