// Iterative Tarjan and a budgeted iterative clean-cycle search.
#include "components/translator/dag/cycles.h"

#include <algorithm>
#include <unordered_map>

#include "components/translator/dag/components.h"

namespace tarnwick::translator::dag {

namespace {

// Node names as indices with their adjacency lists.
struct CycleGraph {
  Names names;
  std::unordered_map<std::string, size_t> index;
  std::vector<std::vector<size_t>> adj;

  // Names, index and adj grow together, so a node's number is its position in all three. A known
  // name gets its existing number back and nothing grows.
  size_t intern(const std::string &n) {
    auto [it, fresh] = index.try_emplace(n, names.size());
    if (fresh) {
      names.push_back(n);
      adj.emplace_back();
    }
    return it->second;
  }
};

CycleGraph index_graph(const FeatureDependencyList &graph) {
  CycleGraph g;
  // Keys are numbered before any listed name, so {a: [x], b: [a]} gives a=0, b=1, x=2. That
  // numbering sets the order in which the component search picks its roots.
  for (const auto &[k, _] : graph) g.intern(k);
  for (const auto &[k, deps] : graph) {
    size_t from = g.index.at(k);
    for (const auto &d : deps) {
      // A name that is not a key gets an empty adjacency list here. Interning can reallocate adj,
      // so adj[from] is indexed only afterwards.
      size_t to = g.intern(d);
      g.adj[from].push_back(to);
    }
  }
  return g;
}

std::vector<std::vector<size_t>> tarjan_indices(const std::vector<std::vector<size_t>> &adj) {
  // The lists end to end, in their order.
  std::vector<size_t> start, listed;
  start.reserve(adj.size() + 1);
  // One entry more than there are nodes, so that start[v + 1] also exists for the last node. Lists
  // {1}, {0, 2}, {} give start 0, 1, 3, 3 and listed 1, 0, 2.
  start.push_back(0);
  for (const std::vector<size_t> &out : adj) {
    listed.insert(listed.end(), out.begin(), out.end());
    start.push_back(listed.size());
  }
  std::vector<std::vector<size_t>> sccs;
  // The vector handed to the callback is cleared and refilled for the next component, so it has to
  // be copied.
  components_dependencies_first(start, listed, [&](const std::vector<size_t> &comp) { sccs.push_back(comp); });
  return sccs;
}

}  // namespace

std::vector<std::vector<size_t>> tarjan_scc_indices(const std::vector<std::vector<size_t>> &adj) {
  return tarjan_indices(adj);
}

std::vector<Names> tarjan_scc(const FeatureDependencyList &graph) {
  CycleGraph g = index_graph(graph);
  std::vector<Names> out;
  for (const auto &comp : tarjan_indices(g.adj)) {
    Names names;
    names.reserve(comp.size());
    for (size_t i : comp) names.push_back(g.names[i]);
    out.push_back(std::move(names));
  }
  return out;
}

FeatureDependencyList induced_subgraph(const FeatureDependencyList &graph, const Names &nodes) {
  std::unordered_set<std::string> members(nodes.begin(), nodes.end());
  FeatureDependencyList out;
  for (const auto &n : nodes) {
    // A repeated name keeps its first entry. A name that is not a key of the graph still gets an
    // entry, with an empty list.
    if (out.contains(n)) continue;
    Names kept;
    if (const Names *deps = graph.find(n))
      for (const auto &d : *deps)
        if (members.contains(d)) kept.push_back(d);
    out.set(n, std::move(kept));
  }
  return out;
}

namespace {

struct IndexPath {
  std::vector<size_t> cycle;  // without the closing repeat; empty when none
  bool exhausted = false;
};

// Backtracking over local indices with an explicit stack: from `start`,
// each step takes the earliest listed unvisited neighbour, and the first
// path through all nodes that leads back to `start` wins.
IndexPath hamiltonian_indices(const std::vector<std::vector<size_t>> &adj, size_t start, size_t step_budget) {
  IndexPath result;
  const size_t n = adj.size();
  std::vector<char> visited(n, 0);
  std::vector<size_t> path{start};
  // Runs parallel to path: next_edge[i] is the next position to try in the list of path[i], so a
  // node returned to resumes where it stopped.
  std::vector<size_t> next_edge{0};
  visited[start] = 1;
  size_t steps = 0;
  while (!path.empty()) {
    size_t current = path.back();
    // With a single node this holds at once, and only a self-edge closes the cycle.
    if (path.size() == n) {
      if (std::find(adj[current].begin(), adj[current].end(), start) != adj[current].end()) {
        result.cycle = path;
        return result;
      }
    } else {
      size_t &pos = next_edge.back();
      bool extended = false;
      while (pos < adj[current].size()) {
        size_t w = adj[current][pos++];
        if (visited[w]) continue;
        // Steps are not given back on backtracking. With lists 0: {1, 2}, 1: {0}, 2: {1}, the path
        // 0, 1 is a dead end, then 0, 2, 1 closes: three steps, so a budget of 2 ends as
        // exhausted.
        if (++steps > step_budget) {
          result.exhausted = true;
          return result;
        }
        visited[w] = 1;
        path.push_back(w);
        // This may reallocate next_edge and leave pos dangling; pos was already advanced and is
        // not read again.
        next_edge.push_back(0);
        extended = true;
        break;
      }
      if (extended) continue;
    }
    // A node taken off the path becomes free for other branches. The start stays marked, and
    // removing it empties the path and ends the search.
    if (path.size() > 1) visited[current] = 0;
    path.pop_back();
    next_edge.pop_back();
  }
  return result;
}

}  // namespace

HamiltonianResult find_hamiltonian_cycle(const FeatureDependencyList &subgraph, const Names &nodes,
                                         size_t step_budget) {
  HamiltonianResult result;
  if (nodes.empty()) return result;
  Names distinct = nodes;
  // Sorting puts the smallest name at index 0, where the search starts, and lets unique drop
  // repeats.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < distinct.size(); ++i) index.emplace(distinct[i], i);
  std::vector<std::vector<size_t>> adj(distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i)
    if (const Names *deps = subgraph.find(distinct[i]))
      for (const auto &d : *deps)
        if (auto it = index.find(d); it != index.end()) adj[i].push_back(it->second);
  // The budget is used as given: closing a ring of n nodes takes at least n - 1 steps, so a
  // smaller budget cannot find it.
  IndexPath p = hamiltonian_indices(adj, 0, step_budget);
  result.exhausted = p.exhausted;
  if (!p.cycle.empty()) {
    for (size_t i : p.cycle) result.cycle.push_back(distinct[i]);
    result.cycle.push_back(distinct[0]);
  }
  return result;
}

CleanCycles find_clean_cycles_report(const FeatureDependencyList &graph, size_t step_budget) {
  CleanCycles out;
  CycleGraph g = index_graph(graph);
  constexpr size_t kNone = static_cast<size_t>(-1);
  // Shared by all components and kNone outside the current one, which is how edges leaving the
  // component are filtered out.
  std::vector<size_t> local_of(g.names.size(), kNone);
  for (const auto &comp : tarjan_indices(g.adj)) {
    bool examined = comp.size() > 1 ||
                    std::find(g.adj[comp[0]].begin(), g.adj[comp[0]].end(), comp[0]) != g.adj[comp[0]].end();
    if (!examined) continue;
    // The component's own edges, over local indices; the search starts at
    // the smallest name.
    for (size_t i = 0; i < comp.size(); ++i) local_of[comp[i]] = i;
    std::vector<std::vector<size_t>> adj(comp.size());
    size_t start = 0;
    for (size_t i = 0; i < comp.size(); ++i) {
      for (size_t w : g.adj[comp[i]])
        if (local_of[w] != kNone) adj[i].push_back(local_of[w]);
      if (g.names[comp[i]] < g.names[comp[start]]) start = i;
    }
    // A component whose first path closes is always finished: the budget
    // grows with the component.
    IndexPath p = hamiltonian_indices(adj, start, step_budget + comp.size());
    // Without this reset, a later component's edges into this one would pass as its own, with
    // wrong local indices.
    for (size_t v : comp) local_of[v] = kNone;
    if (!p.cycle.empty()) {
      Names cycle;
      cycle.reserve(p.cycle.size() + 1);
      for (size_t i : p.cycle) cycle.push_back(g.names[comp[i]]);
      cycle.push_back(g.names[comp[start]]);
      // A component searched to the end without a cycle goes in neither list, as with a and b
      // depending on each other and b and c likewise: no cycle visits b only once.
      out.cycles.push_back(std::move(cycle));
    } else if (p.exhausted) {
      Names sorted;
      for (size_t v : comp) sorted.push_back(g.names[v]);
      std::sort(sorted.begin(), sorted.end());
      out.exhausted_components.push_back(std::move(sorted));
    }
  }
  return out;
}

std::vector<Names> find_clean_cycles(const FeatureDependencyList &graph) {
  return find_clean_cycles_report(graph).cycles;
}

}  // namespace tarnwick::translator::dag
