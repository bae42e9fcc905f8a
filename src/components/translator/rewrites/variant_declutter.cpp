// Grouping, canonical names and the report of decluttered nodes.
#include "components/translator/rewrites/variant_declutter.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/variant_naming.h"
#include "components/translator/rewrites/variant_serialization.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/utf8.h"

namespace tarnwick::translator::rewrites {

namespace {

// Merges nodes whose formulas share a digest and renders the merged records as text. Nodes are
// first grouped by digest, then each group gets one name, and last every record is rewritten so
// that its parameters use those names. The order matters: a parameter can refer to a node of any
// group, so all names must be settled before the first parameter is rewritten. The input records
// are copied, so the caller's map stays as it was.
size_t code_points(const std::string &s) {
  size_t n = 0;
  // A UTF-8 continuation byte has the form 10xxxxxx, so it is skipped: the two bytes C3 A9 count
  // as one code point.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The smallest of the shortest identifiers (code points, then code-point order).
const std::string &shortest(const std::vector<std::string> &ids) {
  // The list must not be empty; each group is created with its first node, so it holds at least
  // one.
  const std::string *best = &ids.front();
  for (const auto &id : ids) {
    const size_t a = code_points(id), b = code_points(*best);
    if (a < b || (a == b && id < *best)) best = &id;
  }
  return *best;
}

}  // namespace

std::pair<NodeInfo, NodeInfo> enhance_and_declutter_dag(const NodeInfo &node_info, const NodeFormulas &formulas) {
  NodeInfo enhanced;
  datamodel::OrderedMap<std::vector<std::string>> groups;  // digest -> identifiers
  datamodel::OrderedMap<NameSet> name_sets;                 // digest -> feature names
  std::unordered_map<std::string, std::string> group_of;    // identifier -> digest
  for (const auto &[node_id, record] : node_info) {
    const std::string *formula = formulas.expressions.find(node_id);
    auto digest = formulas.digests.find(node_id);
    if (!formula || digest == formulas.digests.end())
      throw shared::ApplicationException(codes::kVariantFormulaMissing, "Node " + node_id + " has no formula");
    NodeRecord copy = record;
    copy.formula = *formula;
    copy.hash = shared::hash_str(*formula);
    enhanced.set(node_id, std::move(copy));
    // groups and name_sets gain their keys together, so a digest found in one is present in the
    // other and the second lookup needs no null test.
    if (auto *ids = groups.find(digest->second)) {
      ids->push_back(node_id);
      name_sets.find(digest->second)->insert(record.original_name);
    } else {
      groups.set(digest->second, {node_id});
      name_sets.set(digest->second, {record.original_name});
    }
    group_of[node_id] = digest->second;
  }

  // A name set that two groups share names neither of them: if two digests both carry just A, both
  // are left out here and fall back to a node identifier.
  const datamodel::OrderedMap<NameSet> kept = filter_out_duplicates(name_sets);
  // A plain name goes to one group only, and never to a group that does not
  // hold the node that bears it as its identifier: two groups under one
  // name would share one entry and rewire parameters to the wrong node.
  std::unordered_set<std::string> taken;
  datamodel::OrderedMap<std::string> canonical_nodes;
  for (const auto &[digest, ids] : groups) {
    const std::string *chosen = nullptr;
    if (kept.contains(digest)) {
      for (const std::string &name : *name_sets.find(digest)) {
        auto owner = group_of.find(name);
        // The name may be no node's identifier, or one of this same group. If A is a node of
        // another group, a group holding only A__CTX_B_C cannot be called A.
        if (!taken.contains(name) && (owner == group_of.end() || owner->second == digest)) {
          chosen = &name;
          break;
        }
      }
    }
    // The fallback needs no test against taken: an identifier belongs to one group, and the test
    // above keeps other groups from using it as a plain name.
    const std::string name = chosen ? *chosen : shortest(ids);
    taken.insert(name);
    for (const auto &id : ids) canonical_nodes.set(id, name);
  }

  const auto carriers = reverse_mapping(canonical_nodes);
  NodeInfo decluttered;
  for (const auto &[node_id, record] : enhanced) {
    NodeRecord copy = record;
    for (auto &param : copy.transformed_parameters) param = get_canonical_param(param, canonical_nodes);
    const std::string &name = *canonical_nodes.find(node_id);
    std::vector<std::string> equivalent;
    // When the chosen name is a plain name and not an identifier of the group, every member is
    // listed; a group of one node under its own identifier leaves the field unset.
    for (const auto &id : *carriers.find(name))
      if (id != name) equivalent.push_back(id);
    if (!equivalent.empty()) copy.equivalent_nodes = std::move(equivalent);
    decluttered.set(name, std::move(copy));
  }
  return {std::move(enhanced), std::move(decluttered)};
}

std::string get_canonical_param(const std::string &param, const datamodel::OrderedMap<std::string> &canonical_nodes) {
  if (const std::string *name = canonical_nodes.find(param)) return *name;
  // Only a text that is no node itself is opened as an array, at any depth. With A__CTX_B_C named
  // A, an array of A__CTX_B_C and #EMPTY becomes one of A and #EMPTY; other texts return
  // unchanged.
  if (std::optional<std::vector<std::string>> items = read_serialized_array(param)) {
    for (auto &item : *items) item = get_canonical_param(item, canonical_nodes);
    return write_serialized_array(*items);
  }
  return param;
}

namespace {

std::string list_repr(const std::vector<std::string> &items) { return shared::py_repr_str_list(items); }

std::string map_repr(const ContextMap &map) {
  std::string out = "{";
  bool first = true;
  for (const auto &[k, v] : map) {
    if (!first) out += ", ";
    first = false;
    out += shared::py_repr_str(k) + ": " + shared::py_repr_str(v);
  }
  return out + "}";
}

}  // namespace

std::string shape_decluttered_info(const NodeInfo &decluttered_info) {
  // Sorting pointers leaves the map's own order alone and copies no record.
  std::vector<const NodeInfo::Entry *> entries;
  for (const auto &e : decluttered_info) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
  std::string out = "\n*** Decluttered Node Info:";
  for (const auto *entry : entries) {
    const NodeRecord &r = entry->second;
    out += "\n\n" + entry->first + ":";
    out += "\n  original_name: " + r.original_name;
    out += "\n  level: " + std::to_string(r.level);
    out += "\n  function: " + r.function;
    out += "\n  original_parameters: " + list_repr(r.original_parameters);
    out += "\n  transformed_parameters: " + list_repr(r.transformed_parameters);
    if (r.has_replacements) out += "\n  replacements: " + map_repr(r.replacements);
    if (r.formula) out += "\n  formula: " + *r.formula;
    if (r.hash) out += "\n  hash: " + *r.hash;
    if (r.equivalent_nodes) out += "\n  equivalent_nodes: " + list_repr(*r.equivalent_nodes);
  }
  return out;
}

}  // namespace tarnwick::translator::rewrites
