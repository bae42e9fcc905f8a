// The records the VARIANT rewrite passes between its stages: contexts
// (replaced feature -> serialized replacement), feature records built by the
// look-ups, and node records of the walked graph.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datamodel/misc/ordered_map.h"

namespace tarnwick::translator::rewrites {

// A context: the name of a replaced feature -> the serialized text that
// replaces it, in insertion order.
using ContextMap = datamodel::OrderedMap<std::string>;

// Map equality, whatever the insertion order.
bool same_context(const ContextMap &a, const ContextMap &b);
// Whether `outer` holds every entry of `inner` (values compared unless
// `keys_only`).
bool context_covers(const ContextMap &outer, const ContextMap &inner, bool keys_only);

// The record of one parameter text: a feature's name, function and
// serialized parameters (and a VARIANT's replacements); a literal or an
// array text has a function only (the text itself).
struct FeatureRecord {
  std::optional<std::string> name;
  std::optional<std::string> function;
  std::vector<std::string> parameters;
  std::optional<ContextMap> replacements;
};

// One node of the walked graph. `formula`, `hash` and `equivalent_nodes` are
// filled by decluttering; `has_replacements` turns false where the driver
// drops the context of a merged record.
struct NodeRecord {
  std::string original_name;
  int64_t level = 0;
  std::string function;
  std::vector<std::string> original_parameters;
  std::vector<std::string> transformed_parameters;
  ContextMap replacements;
  bool has_replacements = true;
  std::optional<std::string> formula;
  std::optional<std::string> hash;
  std::optional<std::vector<std::string>> equivalent_nodes;
};

using NodeInfo = datamodel::OrderedMap<NodeRecord>;
// Node identifier -> formula text.
using Expressions = datamodel::OrderedMap<std::string>;

}  // namespace tarnwick::translator::rewrites
