// Names of re-created nodes (a feature name with its context spelled out
// after "__CTX_") and the two map helpers with which decluttering groups
// nodes that compute the same thing.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "components/translator/rewrites/variant_records.h"

namespace tarnwick::translator::rewrites {

inline constexpr std::string_view kContextSeparator = "__CTX_";

std::string sanitize_replacement_name(std::string_view replacement_name);
// `base_name` alone for an empty context; otherwise base_name + "__CTX_" +
// the entries sorted by key (code points), each key + "_" + sanitized value,
// joined by "_".
std::string create_unique_node_name(const std::string &base_name, const ContextMap &replacements);
// The feature name of a node identifier: the text before its first "__CTX_".
std::string node_feature_name(const std::string &node_id);

using NameSet = std::set<std::string>;
// The entries whose name set no other entry carries, in input order.
datamodel::OrderedMap<NameSet> filter_out_duplicates(const datamodel::OrderedMap<NameSet> &hash_map);
// Value -> the keys that map to it, in first-occurrence order.
datamodel::OrderedMap<std::vector<std::string>> reverse_mapping(const datamodel::OrderedMap<std::string> &canonical_nodes);

}  // namespace tarnwick::translator::rewrites
