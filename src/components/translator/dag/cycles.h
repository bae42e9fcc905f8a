// Cycle report of a dependency map that cannot be ordered in layers: the
// strongly connected components (Tarjan) and, for each component that holds
// a cycle, a clean cycle through all of its nodes when one exists.
//
// Both searches are iterative (a ring of any length is walked without
// native recursion). The clean-cycle search is a backtracking search with
// a step budget per component; a component whose budget runs out is listed
// in `exhausted_components` so that the layered order can still name it.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "datamodel/expr_and_features/feature.h"

namespace tarnwick::translator::dag {

using datamodel::FeatureDependencyList;
using Names = std::vector<std::string>;

// Extensions of a partial path that one component's clean-cycle search may
// make before it gives up on that component.
inline constexpr size_t kHamiltonianStepBudget = 100000;

// Components in the order they are completed; each lists its nodes in the
// order they leave the search stack, root last. Nodes are taken from the
// keys in key order, then from names that only stand in lists, in order of
// first appearance.
std::vector<Names> tarjan_scc(const FeatureDependencyList &graph);
// The same over nodes 0..n-1 with their adjacency lists.
std::vector<std::vector<size_t>> tarjan_scc_indices(const std::vector<std::vector<size_t>> &adj);

// For each name of `nodes`, its listed names that belong to `nodes`
// (list order, repeats kept); keys in the order of `nodes`.
FeatureDependencyList induced_subgraph(const FeatureDependencyList &graph, const Names &nodes);

struct HamiltonianResult {
  Names cycle;             // empty when none was found
  bool exhausted = false;  // the step budget ran out first
};

// A cycle from the smallest node (code point order) through every node once
// and back, taking the earliest listed neighbour that leads to one.
HamiltonianResult find_hamiltonian_cycle(const FeatureDependencyList &subgraph, const Names &nodes,
                                         size_t step_budget = kHamiltonianStepBudget);

struct CleanCycles {
  std::vector<Names> cycles;
  // Components (sorted names, no repeats) whose search ran out of budget.
  std::vector<Names> exhausted_components;
};

CleanCycles find_clean_cycles_report(const FeatureDependencyList &graph,
                                     size_t step_budget = kHamiltonianStepBudget);
// Only the cycles found.
std::vector<Names> find_clean_cycles(const FeatureDependencyList &graph);

}  // namespace tarnwick::translator::dag
