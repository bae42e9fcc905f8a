// How deep dependencies go, and how deep the SQL writer nests expanded
// features. A node that is not explicit (computed as a column of its own)
// is written in place, inside the expression of each node that uses it, one
// nested template render per level; a chain of thousands of such nodes
// would nest renders (and SQL expressions) thousands deep. Past
// kMaxInlineDepth levels, the chain gets a node computed as a column of its
// own, so that no expression nests deeper. Each such column is one more
// layer of the query, so the length of a chain of dependencies is bounded
// too: past kMaxDependencyDepth the query is refused.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

#include "components/translator/dag/cycles.h"
#include "components/translator/dag/graph.h"

namespace tarnwick::translator::dag {

// Levels of in-place expansion a written expression may nest.
inline constexpr size_t kMaxInlineDepth = 100;
// Nodes a chain of dependencies may hold (a node, a dependency of it, a
// dependency of that one, ...).
inline constexpr size_t kMaxDependencyDepth = 5000;

struct DependencyDepths {
  // The nodes not in the explicit set that must become explicit so that no
  // chain of non-explicit nodes is longer than the inline bound: the node
  // at which a chain reaches that length, in the order a depth-first walk
  // (keys and lists in order) finishes them.
  Names cuts;
  // The longest chain of dependencies, in nodes, and the first node the
  // walk finished at that length.
  size_t longest = 0;
  std::string deepest;
  // Whether the walk met a node still on its stack (the graph has a cycle).
  bool cyclic = false;
};

// Over `node_deps` (every node reached, with its direct dependencies).
// Iterative; nodes on a cycle are left to the cycle check of the layer
// order.
DependencyDepths dependency_depths(const FeatureDependencyList &node_deps,
                                   const std::unordered_set<std::string> &explicit_nodes,
                                   size_t max_inline_depth = kMaxInlineDepth);
// The same over a graph's ids, `is_explicit` one mark per id.
DependencyDepths dependency_depths(const IndexedGraph &g, const std::vector<char> &is_explicit,
                                   size_t max_inline_depth = kMaxInlineDepth);

}  // namespace tarnwick::translator::dag
