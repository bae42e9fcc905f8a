// Node identifiers and the grouping helpers of decluttering.
#include "components/translator/rewrites/variant_naming.h"

#include <algorithm>
#include <map>

namespace tarnwick::translator::rewrites {

// Builds node identifiers from a feature name and its context, cuts them back to the feature name,
// and supplies the two map helpers of decluttering. Context entries are sorted before they are
// joined, so equal contexts give equal identifiers whatever order they were filled in.
std::string sanitize_replacement_name(std::string_view replacement_name) {
  std::string out(replacement_name);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

std::string create_unique_node_name(const std::string &base_name, const ContextMap &replacements) {
  if (replacements.empty()) return base_name;
  std::vector<const ContextMap::Entry *> entries;
  entries.reserve(replacements.size());
  for (const auto &e : replacements) entries.push_back(&e);
  // std::string compares bytes, which for UTF-8 is code-point order.
  std::sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
  // For base F and a context of b to x-y and a to z, the result is F__CTX_a_z_b_x_y.
  std::string out = base_name;
  out += kContextSeparator;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += '_';
    out += entries[i]->first;
    out += '_';
    out += sanitize_replacement_name(entries[i]->second);
  }
  return out;
}

std::string node_feature_name(const std::string &node_id) {
  const size_t at = node_id.find(kContextSeparator);
  return at == std::string::npos ? node_id : node_id.substr(0, at);
}

datamodel::OrderedMap<NameSet> filter_out_duplicates(const datamodel::OrderedMap<NameSet> &hash_map) {
  std::map<NameSet, size_t> counts;
  // Counting comes first because a repeat may stand later in the map: with h1 and h2 both carrying
  // {A} and h3 carrying {A, B}, only h3 is kept.
  for (const auto &[key, names] : hash_map) ++counts[names];
  datamodel::OrderedMap<NameSet> out;
  for (const auto &[key, names] : hash_map)
    if (counts[names] == 1) out.set(key, names);
  return out;
}

datamodel::OrderedMap<std::vector<std::string>> reverse_mapping(const datamodel::OrderedMap<std::string> &canonical_nodes) {
  datamodel::OrderedMap<std::vector<std::string>> out;
  for (const auto &[key, value] : canonical_nodes) {
    if (auto *list = out.find(value)) list->push_back(key);
    else out.set(value, {key});
  }
  return out;
}

}  // namespace tarnwick::translator::rewrites
