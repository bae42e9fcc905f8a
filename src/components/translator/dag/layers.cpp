// Layered order, explicit-node graph, layer bounds with isolation, plan and
// validation.
#include "components/translator/dag/layers.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "components/translator/dag/components.h"
#include "components/translator/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::dag {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);
constexpr uint32_t kAbsent = static_cast<uint32_t>(-1);

// In-degrees and dependents lists over the ids of a graph whose listed
// names are all keys: for each key, the keys that list it, once per
// listing, in key order then list order; a key's lists are its own list
// then, when given, its artificial one. The lists stand end to end, key
// d's at [start[d], start[d + 1]).
struct KahnGraph {
  std::vector<size_t> in_degree;
  NodeIds start;
  NodeIds listed;

  KahnGraph(const IndexedGraph &g, const std::vector<NodeIds> *artificial = nullptr) {
    if (const std::string *unknown = g.first_unknown()) throw shared::KeyError(*unknown);
    const uint32_t n = g.keys();
    in_degree.resize(n);
    // Counted first, then each listing put at its key's next place.
    NodeIds next(n + 1, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const std::span<const uint32_t> deps = g.deps(i);
      in_degree[i] = deps.size() + (artificial ? (*artificial)[i].size() : 0);
      for (uint32_t d : deps) ++next[d + 1];
      if (artificial)
        for (uint32_t d : (*artificial)[i]) ++next[d + 1];
    }
    for (uint32_t d = 0; d < n; ++d) next[d + 1] += next[d];
    listed.resize(next[n]);
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t d : g.deps(i)) listed[next[d]++] = i;
      if (artificial)
        for (uint32_t d : (*artificial)[i]) listed[next[d]++] = i;
    }
    // Each place now stands at the start of the next key's lists: moved
    // back by one, the places are the starts again.
    for (uint32_t d = n; d > 0; --d) next[d] = next[d - 1];
    next[0] = 0;
    start = std::move(next);
  }
  std::span<const uint32_t> dependents(size_t d) const {
    return {listed.data() + start[d], listed.data() + start[d + 1]};
  }
};

std::string cycle_text(Names cycle) {
  std::sort(cycle.begin(), cycle.end());
  cycle.erase(std::unique(cycle.begin(), cycle.end()), cycle.end());
  std::string out;
  for (size_t i = 0; i < cycle.size(); ++i) {
    if (i) out += ", ";
    out += cycle[i];
  }
  return out;
}

[[noreturn]] void explain_unplaced(const FeatureDependencyList &node_deps, const IndexedGraph &g,
                                   const std::vector<char> &placed) {
  CleanCycles report = find_clean_cycles_report(node_deps);
  Names texts;
  for (const auto &c : report.cycles) texts.push_back(cycle_text(c));
  for (const auto &c : report.exhausted_components) texts.push_back(cycle_text(c));
  std::sort(texts.begin(), texts.end(), [](const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  if (!texts.empty())
    throw shared::UserException(codes::kCycleDetected, "Some cycles have been detected in the dependency graph: " +
                                                           shared::py_repr_str_list(texts));
  Names missing;
  for (uint32_t i = 0; i < g.keys(); ++i)
    if (!placed[i]) missing.push_back(g.name(i));
  throw shared::UserException(codes::kTopologicalOrderIncoherences,
                              "The layer for some features are missing: " + shared::py_repr_set(missing));
}

// Layers by waves: the keys without dependencies, then those whose last
// dependency was placed in the wave before, and so on.
struct Waves {
  NodeIds order;                // keys in the order they got their layer
  std::vector<int64_t> layer;   // per key
  bool complete = false;
  // Per key, whether it got a layer (asked when some did not).
  std::vector<char> placed() const {
    std::vector<char> out(layer.size(), 0);
    for (uint32_t v : order) out[v] = 1;
    return out;
  }
};

// The graph's in-degrees are counted down in place.
Waves layer_waves(KahnGraph &&k) {
  const size_t n = k.in_degree.size();
  Waves w;
  w.layer.assign(n, 0);
  w.order.reserve(n);
  std::vector<size_t> &degree = k.in_degree;
  // Each wave is a run at the end of the order, the next one appended
  // after it as its keys are released.
  for (size_t i = 0; i < n; ++i)
    if (degree[i] == 0) w.order.push_back(static_cast<uint32_t>(i));
  int64_t layer = 0;
  for (size_t begin = 0; begin < w.order.size(); ++layer) {
    const size_t end = w.order.size();
    for (size_t p = begin; p < end; ++p) {
      const uint32_t v = w.order[p];
      w.layer[v] = layer;
      for (size_t d : k.dependents(v))
        if (--degree[d] == 0) w.order.push_back(static_cast<uint32_t>(d));
    }
    begin = end;
  }
  w.complete = w.order.size() == n;
  return w;
}

// The map of a graph, for the cycle report.
FeatureDependencyList map_of(const IndexedGraph &g, const std::vector<NodeIds> *artificial = nullptr) {
  FeatureDependencyList out;
  for (uint32_t i = 0; i < g.keys(); ++i) {
    Names names;
    for (uint32_t d : g.deps(i)) names.push_back(g.name(d));
    if (artificial)
      for (uint32_t d : (*artificial)[i]) names.push_back(g.name(d));
    out.set(g.name(i), std::move(names));
  }
  return out;
}

}  // namespace

LayerMap get_topological_layers(const FeatureDependencyList &node_deps) {
  IndexedGraph g(node_deps);
  Waves w = layer_waves(KahnGraph(g));
  if (!w.complete) explain_unplaced(node_deps, g, w.placed());
  LayerMap out;
  for (uint32_t v : w.order) out.set(g.name(v), w.layer[v]);
  return out;
}

// ---- explicit-node graph ----

namespace {

// Marks of the nodes met by one walk, cleared for the next walk by a new
// stamp instead of a new set.
class VisitMarks {
 public:
  explicit VisitMarks(size_t size) : marks_(size, 0) {}
  void next_walk() { ++stamp_; }
  // True the first time `i` is met in this walk.
  bool visit(size_t i) {
    if (marks_[i] == stamp_) return false;
    marks_[i] = stamp_;
    return true;
  }

 private:
  std::vector<uint64_t> marks_;
  uint64_t stamp_ = 0;
};

// Ids appended once each, in order of first appearance.
class UniqueIds {
 public:
  explicit UniqueIds(size_t size) : marks_(size) {}
  void start(NodeIds &out) {
    out_ = &out;
    marks_.next_walk();
  }
  void add(uint32_t id) {
    if (marks_.visit(id)) out_->push_back(id);
  }
  // The ids at [from, to) of `ids`, which may be the list being written.
  void add_range(const NodeIds &ids, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) add(ids[i]);
  }

 private:
  VisitMarks marks_;
  NodeIds *out_ = nullptr;
};

}  // namespace

IdLists reach_through_intermediaries(const IndexedGraph &g, const std::vector<char> &is_explicit,
                                     const NodeIds &explicit_ids) {
  IdLists out;
  out.start.reserve(explicit_ids.size() + 1);
  // Without edges every node reaches nothing.
  if (g.edgeless()) {
    for (size_t e = 0; e < explicit_ids.size(); ++e) out.close_list();
    return out;
  }
  // Intermediaries (names of the graph that are not explicit) as indices,
  // numbered as met: each key, then its list.
  const uint32_t n = g.size();
  std::vector<size_t> inter_of(n, kNone);
  NodeIds inter_ids;
  auto intern = [&](uint32_t id) {
    if (!is_explicit[id] && inter_of[id] == kNone) {
      inter_of[id] = inter_ids.size();
      inter_ids.push_back(id);
    }
  };
  for (uint32_t k = 0; k < g.keys(); ++k) {
    intern(k);
    for (uint32_t d : g.deps(k)) intern(d);
  }
  const size_t m = inter_ids.size();
  // Explicit nodes reached from each intermediary, in first-meet order.
  // Intermediary i's list is [reach_from[i], reach_to[i]) of `reach`.
  NodeIds reach;
  std::vector<size_t> reach_from(m, 0), reach_to(m, 0);
  VisitMarks visited(m);
  UniqueIds unique(n);
  // Without intermediaries each explicit node reaches its own list alone.
  if (m > 0) {
    // Each intermediary's list among the intermediaries, end to end.
    std::vector<size_t> inter_start(m + 1, 0), inter_listed;
    for (size_t i = 0; i < m; ++i) {
      for (uint32_t d : g.deps(inter_ids[i]))
        if (!is_explicit[d]) inter_listed.push_back(inter_of[d]);
      inter_start[i + 1] = inter_listed.size();
    }

    // Components of the intermediaries come dependencies first, so every
    // intermediary outside a component has its list when the component is
    // done. Inside a cyclic component the order depends on the entry point,
    // so each member is walked on its own.
    std::vector<char> done(m, 0);
    std::vector<size_t> comp_of(m, kNone);
    std::vector<std::pair<size_t, size_t>> stack;
    // Depth-first walk from `start` (an intermediary) using finished lists of
    // intermediaries outside `comp` and walking those inside it.
    auto walk_from = [&](size_t start, size_t comp, NodeIds &out) {
      unique.start(out);
      visited.next_walk();
      visited.visit(start);
      stack.assign(1, {start, 0});
      while (!stack.empty()) {
        auto &top = stack.back();
        const std::span<const uint32_t> edges = g.deps(inter_ids[top.first]);
        if (top.second == edges.size()) {
          stack.pop_back();
          continue;
        }
        const uint32_t d = edges[top.second++];
        if (is_explicit[d]) {
          unique.add(d);
          continue;
        }
        const size_t j = inter_of[d];
        if (comp_of[j] != comp || done[j]) {
          if (visited.visit(j)) unique.add_range(reach, reach_from[j], reach_to[j]);
        } else if (visited.visit(j)) {
          stack.emplace_back(j, 0);
        }
      }
    };
    size_t comp_id = 0;
    components_dependencies_first(inter_start, inter_listed, [&](const std::vector<size_t> &comp) {
      for (size_t i : comp) comp_of[i] = comp_id;
      for (size_t i : comp) {
        reach_from[i] = reach.size();
        walk_from(i, comp_id, reach);
        reach_to[i] = reach.size();
      }
      for (size_t i : comp) done[i] = 1;
      ++comp_id;
    });
  }

  for (size_t e = 0; e < explicit_ids.size(); ++e) {
    const uint32_t node = explicit_ids[e];
    if (!g.is_key(node)) {
      out.close_list();
      continue;
    }
    unique.start(out.ids);
    visited.next_walk();
    for (uint32_t d : g.deps(node)) {
      if (is_explicit[d]) {
        unique.add(d);
      } else {
        const size_t j = inter_of[d];
        if (visited.visit(j)) unique.add_range(reach, reach_from[j], reach_to[j]);
      }
    }
    out.close_list();
  }
  return out;
}

FeatureDependencyList filter_dag_preserve_dependencies(const FeatureDependencyList &dag,
                                                       const Names &explicit_nodes) {
  IndexedGraph g(dag);
  std::vector<char> is_explicit(g.size(), 0);
  // Explicit nodes once each, in order; those the graph lacks get an empty list.
  std::vector<const std::string *> nodes;
  NodeIds ids;
  {
    std::unordered_set<std::string_view> seen;
    for (const auto &node : explicit_nodes) {
      if (!seen.insert(node).second) continue;
      nodes.push_back(&node);
      if (const uint32_t *id = g.find(node)) {
        is_explicit[*id] = 1;
        ids.push_back(*id);
      } else {
        ids.push_back(kAbsent);
      }
    }
  }
  NodeIds present;
  for (uint32_t id : ids)
    if (id != kAbsent) present.push_back(id);
  const IdLists reached = reach_through_intermediaries(g, is_explicit, present);
  FeatureDependencyList out;
  size_t next = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    Names result;
    if (ids[i] != kAbsent)
      for (uint32_t d : reached[next++]) result.push_back(g.name(d));
    out.set(*nodes[i], std::move(result));
  }
  return out;
}

FeatureDependencyList compute_total_deps(const FeatureDependencyList &node_deps,
                                         const FeatureDependencyList &artificial_deps) {
  FeatureDependencyList out = node_deps;
  for (const auto &[k, deps] : artificial_deps) {
    if (Names *l = out.find(k)) {
      l->insert(l->end(), deps.begin(), deps.end());
    } else {
      out.set(k, deps);
    }
  }
  return out;
}

// ---- isolation ----

// One layered sweep that settles each wave's conflicts before releasing it:
// the same edges, in the same order, as re-layering the whole graph after
// every added edge, at the cost of one layering. One list per key.
std::vector<NodeIds> isolation_constraints(const IndexedGraph &g, const std::vector<char> &isolated) {
  const uint32_t n = g.keys();
  std::vector<NodeIds> artificial(n);
  KahnGraph k(g);
  std::vector<size_t> degree = k.in_degree;
  std::vector<size_t> wave, next;
  for (size_t i = 0; i < n; ++i)
    if (degree[i] == 0) wave.push_back(i);
  size_t count = 0;
  // A mover's dependents with its followers: a key moves at most once, in
  // the wave that releases it, and its list is read there only.
  NodeIds moved;
  while (!wave.empty()) {
    size_t mover = kNone;
    for (size_t v : wave)
      if (isolated[v]) {
        mover = v;
        break;
      }
    bool moving = false;
    if (mover != kNone && wave.size() > 1) {
      std::vector<size_t> followers;
      for (size_t v : wave)
        if (v != mover && !isolated[v]) followers.push_back(v);
      for (size_t v : wave)
        if (v != mover && isolated[v]) followers.push_back(v);
      const std::span<const uint32_t> listed = k.dependents(mover);
      moved.assign(listed.begin(), listed.end());
      for (size_t f : followers) {
        artificial[f].push_back(static_cast<uint32_t>(mover));
        ++degree[f];
        // Dependents stay in key order, as a fresh layering would list them.
        const uint32_t id = static_cast<uint32_t>(f);
        moved.insert(std::upper_bound(moved.begin(), moved.end(), id), id);
      }
      wave.assign(1, mover);
      moving = true;
    }
    next.clear();
    for (size_t v : wave) {
      ++count;
      const std::span<const uint32_t> dependents = moving ? std::span<const uint32_t>(moved) : k.dependents(v);
      for (size_t d : dependents)
        if (--degree[d] == 0) next.push_back(d);
    }
    std::swap(wave, next);
  }
  if (count != n) get_topological_layers(map_of(g));  // raises the cycle report
  return artificial;
}

namespace {

std::vector<char> isolated_marks(const IndexedGraph &g, const Names &isolated_nodes) {
  std::vector<char> isolated(g.size(), 0);
  for (const auto &n : isolated_nodes)
    if (const uint32_t *id = g.find(n)) isolated[*id] = 1;
  return isolated;
}

}  // namespace

FeatureDependencyList add_isolation_constraints(const FeatureDependencyList &node_deps,
                                                const Names &isolated_nodes) {
  if (isolated_nodes.empty()) return {};
  IndexedGraph g(node_deps);
  std::vector<NodeIds> artificial = isolation_constraints(g, isolated_marks(g, isolated_nodes));
  FeatureDependencyList out;
  for (uint32_t i = 0; i < g.keys(); ++i) {
    Names names;
    for (uint32_t d : artificial[i]) names.push_back(g.name(d));
    out.set(g.name(i), std::move(names));
  }
  return out;
}

IndexedBounds compute_layer_bounds(const IndexedGraph &g, const std::vector<char> &isolated, bool any_isolated) {
  IndexedBounds b;
  // Without edges (none listed, nothing isolated) the first wave places
  // every key, in id order, in layer 0, which is also its maximal layer.
  if (!any_isolated && g.edgeless()) {
    b.min_order.resize(g.keys());
    std::iota(b.min_order.begin(), b.min_order.end(), 0u);
    b.min_layer.assign(g.keys(), 0);
    b.max_natural.assign(g.keys(), 0);
    return b;
  }
  if (any_isolated) b.artificial = isolation_constraints(g, isolated);
  const std::vector<NodeIds> *artificial = any_isolated ? &b.artificial : nullptr;
  Waves w = layer_waves(KahnGraph(g, artificial));
  if (!w.complete) {
    FeatureDependencyList total = map_of(g, artificial);
    explain_unplaced(total, g, w.placed());
  }
  const uint32_t n = g.keys();
  b.min_order = std::move(w.order);
  b.min_layer = std::move(w.layer);
  // Highest layer among each node's dependents, then the natural maximal
  // layer in its place.
  constexpr int64_t kNoDependent = std::numeric_limits<int64_t>::min();
  std::vector<int64_t> &highest = b.max_natural;
  highest.assign(n, kNoDependent);
  for (uint32_t k = 0; k < n; ++k) {
    const int64_t layer = b.min_layer[k];
    for (uint32_t d : g.deps(k)) highest[d] = std::max(highest[d], layer);
    if (artificial)
      for (uint32_t d : (*artificial)[k]) highest[d] = std::max(highest[d], layer);
  }
  b.final_layer = 0;
  for (uint32_t k = 0; k < n; ++k) b.final_layer = std::max(b.final_layer, b.min_layer[k]);
  for (uint32_t k = 0; k < n; ++k) highest[k] = highest[k] == kNoDependent ? b.min_layer[k] : highest[k] - 1;
  return b;
}

LayerBounds layer_bounds_by_name(const IndexedGraph &g, const IndexedBounds &ib, const Names &final_nodes,
                                 bool any_isolated, bool with_max_layers, bool with_min_layers, bool with_artificial) {
  LayerBounds b;
  const uint32_t n = g.keys();
  if (any_isolated && with_artificial)
    for (uint32_t i = 0; i < n; ++i) {
      Names names;
      names.reserve(ib.artificial[i].size());
      for (uint32_t d : ib.artificial[i]) names.push_back(g.name(d));
      b.artificial_deps.set(g.name(i), std::move(names));
    }
  if (with_min_layers)
    for (uint32_t v : ib.min_order) b.min_layers.set(g.name(v), ib.min_layer[v]);
  if (!with_max_layers) return b;
  for (uint32_t k = 0; k < n; ++k) b.max_layers_natural.set(g.name(k), ib.max_natural[k]);
  b.max_layers_final = b.max_layers_natural;
  for (const auto &f : final_nodes) {
    if (int64_t *l = b.max_layers_final.find(f)) *l = ib.final_layer;
    else b.max_layers_final.set(f, ib.final_layer);
  }
  return b;
}

LayerBounds compute_layer_bounds(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                 const Names &isolated_nodes) {
  IndexedGraph g(node_deps);
  const bool any_isolated = !isolated_nodes.empty();
  IndexedBounds ib = compute_layer_bounds(g, isolated_marks(g, isolated_nodes), any_isolated);
  return layer_bounds_by_name(g, ib, final_nodes, any_isolated);
}

// ---- plan and validation ----

LayerPlan create_layer_plan(const LayerMap &min_layers, const LayerMap & /*max_layers_natural*/,
                            const LayerMap &max_layers_final) {
  LayerPlan plan;
  if (min_layers.empty()) return plan;
  int64_t last = 0;
  for (const auto &[_, l] : min_layers) last = std::max(last, l);
  for (int64_t l = 0; l <= last; ++l) plan[l];
  // Nodes taken in name order fill every layer's lists already sorted, so a
  // long chain (each node reported on every later layer) is not sorted
  // again layer by layer.
  std::vector<std::pair<const std::string *, int64_t>> nodes;
  nodes.reserve(min_layers.size());
  for (const auto &[node, l] : min_layers) nodes.emplace_back(&node, l);
  std::sort(nodes.begin(), nodes.end(), [](const auto &a, const auto &b) { return *a.first < *b.first; });
  std::vector<LayerPlanEntry *> entries;
  entries.reserve(plan.size());
  for (auto &[_, e] : plan) entries.push_back(&e);
  for (const auto &[node, _] : min_layers)
    if (!max_layers_final.contains(node)) throw shared::KeyError(node);
  auto entry = [&](int64_t l) -> LayerPlanEntry & { return l >= 0 ? *entries[l] : plan[l]; };
  for (const auto &[node, l] : nodes) {
    entry(l).computed.push_back(*node);
    const int64_t top = std::min(*max_layers_final.find(*node), last);
    for (int64_t r = l + 1; r <= top; ++r) entry(r).reported.push_back(*node);
  }
  return plan;
}

IndexedPlan create_indexed_layer_plan(const NodeIds &by_name, const std::vector<int64_t> &min_layer,
                                     const std::vector<int64_t> &max_layer_final) {
  IndexedPlan plan;
  if (by_name.empty()) return plan;
  int64_t last = 0, lowest = 0;
  for (uint32_t id : by_name) {
    last = std::max(last, min_layer[id]);
    lowest = std::min(lowest, min_layer[id]);
  }
  // Every key in layer 0: that layer computes them all and reports none.
  if (last == 0 && lowest == 0) {
    plan.resize(1);
    plan[0].computed = by_name;
    return plan;
  }
  // Layers 0 to the last, and any layer below 0 a node is given, in order.
  std::map<int64_t, IndexedPlanLayer> below;
  plan.resize(static_cast<size_t>(last) + 1);
  for (int64_t l = 0; l <= last; ++l) plan[static_cast<size_t>(l)].layer = l;
  auto entry = [&](int64_t l) -> IndexedPlanLayer & {
    if (l >= 0) return plan[static_cast<size_t>(l)];
    IndexedPlanLayer &e = below[l];
    e.layer = l;
    return e;
  };
  for (uint32_t id : by_name) {
    const int64_t l = min_layer[id];
    entry(l).computed.push_back(id);
    const int64_t top = std::min(max_layer_final[id], last);
    for (int64_t r = l + 1; r <= top; ++r) entry(r).reported.push_back(id);
  }
  if (!below.empty()) {
    IndexedPlan all;
    all.reserve(below.size() + plan.size());
    for (auto &[_, e] : below) all.push_back(std::move(e));
    for (auto &e : plan) all.push_back(std::move(e));
    plan = std::move(all);
  }
  return plan;
}

LayerPlan plan_names(const IndexedGraph &g, const IndexedPlan &plan) {
  LayerPlan out;
  for (const IndexedPlanLayer &layer : plan) {
    LayerPlanEntry &e = out.emplace_hint(out.end(), layer.layer, LayerPlanEntry{})->second;
    e.computed.reserve(layer.computed.size());
    for (uint32_t id : layer.computed) e.computed.push_back(g.name(id));
    e.reported.reserve(layer.reported.size());
    for (uint32_t id : layer.reported) e.reported.push_back(g.name(id));
  }
  return out;
}

namespace {

// Every name the check meets, as an index: the plan of a long chain lists
// each node again on every later layer, so the per-layer sets are marks in
// arrays indexed by name rather than hashed sets of names.
struct NameIds {
  NameSet index;  // ids in the order of `names`
  std::vector<const std::string *> names;
  uint32_t operator()(const std::string &n) {
    const std::pair<uint32_t, bool> id = index.insert_id(n);
    if (id.second) names.push_back(&n);
    return id.first;
  }
  // Valid until the next new name.
  const uint32_t *find(const std::string &n) const { return index.id_of(n); }
};

// The distinct names of a list in order. Plans keep their lists sorted, so
// this is usually the list itself, seen without sorting it again.
struct SortedDistinct {
  const Names *view = nullptr;
  Names own;
  explicit SortedDistinct(const Names &names) {
    bool strictly_sorted = true;
    for (size_t i = 1; i < names.size() && strictly_sorted; ++i) strictly_sorted = names[i - 1] < names[i];
    if (strictly_sorted) {
      view = &names;
      return;
    }
    own = names;
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    view = &own;
  }
  const Names &operator*() const { return *view; }
  // The list itself, so that positions in it are positions in the input.
  bool is_view() const { return view != &own; }
};

// Marks that say "in this set" when they equal the current stamp, one per
// id, in a table the check holds.
struct Marks {
  uint64_t *stamp = nullptr;
  size_t size = 0;
  bool has(uint32_t id, uint64_t s) const { return id < size && stamp[id] == s; }
};

}  // namespace

namespace {

PlanVerdict empty_plan_verdict() {
  PlanVerdict v;
  v.errors.push_back("Empty plan");
  return v;
}

// One layer of a plan as ids: its lists as given, and each list's distinct
// ids in name order (the list itself when it already is so).
struct IdLayer {
  int64_t layer = 0;
  const NodeIds *computed = nullptr;
  const NodeIds *reported = nullptr;
  const NodeIds *computed_sorted = nullptr;
  const NodeIds *reported_sorted = nullptr;
};

// The keys' lists end to end: key k's list is ids[start[k], start[k + 1]).
struct FlatLists {
  NodeIds start{0};
  NodeIds ids;
  void reserve(size_t keys, size_t total) {
    start.reserve(keys + 1);
    ids.reserve(total);
  }
  template <typename Range>
  void append(const Range &list) {
    ids.insert(ids.end(), list.begin(), list.end());
  }
  void close_list() { start.push_back(static_cast<uint32_t>(ids.size())); }
  // The list of an id; empty past the keys.
  std::span<const uint32_t> of(uint32_t id) const {
    if (size_t{id} + 1 >= start.size()) return {};
    return {ids.data() + start[id], ids.data() + start[id + 1]};
  }
};

// The checks over ids: `n` ids, the `key_count` keys first, `name_of(id)`
// each id's name, `dep_ids_of(id)` each key's list (empty past the keys);
// `final_ids` the final nodes' ids (kAbsent for a name never met).
template <typename NameOf, typename DepIdsOf>
PlanVerdict validate_by_id(const std::vector<IdLayer> &plan, size_t n, NameOf name_of, size_t key_count,
                           DepIdsOf dep_ids_of, const Names &final_nodes, const NodeIds &final_ids) {
  PlanVerdict v;
  Names &errors = v.errors;
  auto names_of = [&](const auto &ids) {
    Names out;
    out.reserve(ids.size());
    for (uint32_t id : ids) out.push_back(name_of(id));
    return out;
  };

  const int64_t last = plan.back().layer;
  auto layer_str = [](int64_t l) { return std::to_string(l); };
  // C and R of the current layer, `avail` the previous layer's C and R,
  // all_computed every computed name so far. The per-id tables of the
  // check are two: the stamps (with the last consumers, below) and the
  // flags.
  std::vector<uint64_t> stamps(4 * n, 0);
  std::vector<char> flags(3 * n, 0);
  Marks in_c{stamps.data(), n}, in_r{stamps.data() + n, n}, avail{stamps.data() + 2 * n, n};
  char *const all_computed = flags.data();
  uint64_t seq = 0, prev_seq = 0;
  for (const IdLayer &layer : plan) {
    const int64_t L = layer.layer;
    const NodeIds &c_ids = *layer.computed;
    const NodeIds &r_ids = *layer.reported;
    ++seq;
    if (L == 0) prev_seq = 0;  // nothing before layer 0
    for (uint32_t id : c_ids) in_c.stamp[id] = seq;
    for (uint32_t id : r_ids) in_r.stamp[id] = seq;
    Names shared_cr, repeated;
    {
      // Each computed name once: its C mark moves to the "seen" value.
      const uint64_t seen = ~seq;
      for (uint32_t id : c_ids) {
        if (in_c.stamp[id] != seq) continue;
        in_c.stamp[id] = seen;
        if (in_r.has(id, seq)) shared_cr.push_back(name_of(id));
        if (all_computed[id]) repeated.push_back(name_of(id));
      }
      for (uint32_t id : c_ids) in_c.stamp[id] = seq;
    }
    if (!shared_cr.empty())
      errors.push_back("Layer " + layer_str(L) + ": nodes " + shared::py_repr_set(std::move(shared_cr)) +
                       " are both computed and reported");
    if (!repeated.empty())
      errors.push_back("Layer " + layer_str(L) + ": nodes " + shared::py_repr_set(std::move(repeated)) +
                       " computed multiple times");
    for (uint32_t id : c_ids) all_computed[id] = 1;
    const NodeIds &reported = *layer.reported_sorted;
    const NodeIds &computed = *layer.computed_sorted;
    if (L == 0) {
      if (!r_ids.empty())
        errors.push_back("Layer 0: cannot report nodes " + shared::py_repr_set(names_of(reported)) +
                         " - nothing computed yet");
      for (uint32_t id : computed) {
        const std::span<const uint32_t> deps = dep_ids_of(id);
        if (deps.empty()) continue;
        errors.push_back("Layer 0: node " + shared::py_repr_str(name_of(id)) + " has dependencies " +
                         shared::py_repr_str_list(names_of(deps)) + " but none can be available yet");
      }
    }
    auto available = [&](uint32_t id) { return prev_seq != 0 && avail.has(id, prev_seq); };
    for (uint32_t id : reported)
      if (!available(id) && !in_c.has(id, seq))
        errors.push_back("Layer " + layer_str(L) + ": node " + shared::py_repr_str(name_of(id)) +
                         " reported but not available");
    for (uint32_t id : computed) {
      Names missing;
      for (uint32_t d : dep_ids_of(id))
        if (!available(d)) missing.push_back(name_of(d));
      if (!missing.empty())
        errors.push_back("Layer " + layer_str(L) + ": node " + shared::py_repr_str(name_of(id)) +
                         " computed but dependencies " + shared::py_repr_set(std::move(missing)) +
                         " not available from previous layer");
    }
    for (uint32_t id : c_ids) avail.stamp[id] = seq;
    for (uint32_t id : r_ids) avail.stamp[id] = seq;
    prev_seq = seq;
  }
  // `prev_seq` now marks the last layer's nodes.
  {
    Names missing_finals;
    for (size_t i = 0; i < final_nodes.size(); ++i)
      if (final_ids[i] == kAbsent || !avail.has(final_ids[i], prev_seq)) missing_finals.push_back(final_nodes[i]);
    if (!missing_finals.empty())
      errors.push_back("Final nodes " + shared::py_repr_set(std::move(missing_finals)) +
                       " not available in last layer " + layer_str(last));
  }
  Names never, unknown;
  for (uint32_t id = 0; id < key_count; ++id)
    if (!all_computed[id]) never.push_back(name_of(id));
  for (uint32_t id = static_cast<uint32_t>(key_count); id < n; ++id)
    if (all_computed[id]) unknown.push_back(name_of(id));
  if (!never.empty()) errors.push_back("Nodes " + shared::py_repr_set(std::move(never)) + " never computed");
  if (!unknown.empty()) errors.push_back("Unknown nodes " + shared::py_repr_set(std::move(unknown)) + " computed");
  // A reported node must be read by a node computed in a later layer: keep
  // the latest layer in which some node listing it is computed.
  uint64_t *const last_consumer = stamps.data() + 3 * n;  // a layer, as its bits
  char *const consumed = flags.data() + n;
  auto consumer_layer = [&](uint32_t id) { return static_cast<int64_t>(last_consumer[id]); };
  for (const IdLayer &layer : plan)
    for (uint32_t c : *layer.computed)
      for (uint32_t d : dep_ids_of(c)) {
        if (!consumed[d]) {
          consumed[d] = 1;
          last_consumer[d] = static_cast<uint64_t>(layer.layer);
        } else {
          last_consumer[d] = static_cast<uint64_t>(std::max(consumer_layer(d), layer.layer));
        }
      }
  char *const is_final = flags.data() + 2 * n;
  for (uint32_t id : final_ids)
    if (id != kAbsent) is_final[id] = 1;
  for (const IdLayer &layer : plan)
    for (uint32_t id : *layer.reported_sorted) {
      if (is_final[id]) continue;
      if (!consumed[id] || consumer_layer(id) <= layer.layer)
        errors.push_back("Layer " + layer_str(layer.layer) + ": node " + shared::py_repr_str(name_of(id)) +
                         " reported but never consumed");
    }
  v.is_valid = errors.empty();
  return v;
}

// A plan by name as ids: the names met get ids after the keys, in the
// order the plan lists them; each layer's distinct names in name order.
struct NamedPlanIds {
  std::vector<NodeIds> lists;  // per layer: computed, reported, then the sorted ones when they differ
  std::vector<IdLayer> layers;
  NodeIds final_ids;
};

NamedPlanIds plan_ids(const LayerPlan &plan, NameIds &ids, const Names &final_nodes) {
  NamedPlanIds out;
  out.lists.reserve(4 * plan.size());
  out.layers.reserve(plan.size());
  std::vector<std::pair<size_t, size_t>> sorted_at;  // positions of the sorted lists, or kNone
  for (const auto &[L, entry] : plan) {
    NodeIds &c = out.lists.emplace_back();
    c.reserve(entry.computed.size());
    for (const auto &n : entry.computed) c.push_back(ids(n));
    NodeIds &r = out.lists.emplace_back();
    r.reserve(entry.reported.size());
    for (const auto &n : entry.reported) r.push_back(ids(n));
    size_t at[2] = {kNone, kNone};
    const Names *lists[2] = {&entry.computed, &entry.reported};
    for (int k = 0; k < 2; ++k) {
      const SortedDistinct distinct(*lists[k]);
      if (distinct.is_view()) continue;
      NodeIds &own = out.lists.emplace_back();
      for (const auto &name : *distinct) own.push_back(*ids.find(name));
      at[k] = out.lists.size() - 1;
    }
    sorted_at.emplace_back(at[0], at[1]);
  }
  size_t i = 0, layer = 0;
  for (const auto &[L, entry] : plan) {
    IdLayer &l = out.layers.emplace_back();
    l.layer = L;
    l.computed = &out.lists[i];
    l.reported = &out.lists[i + 1];
    const auto [c_at, r_at] = sorted_at[layer++];
    l.computed_sorted = c_at == kNone ? l.computed : &out.lists[c_at];
    l.reported_sorted = r_at == kNone ? l.reported : &out.lists[r_at];
    i += 2 + (c_at != kNone) + (r_at != kNone);
  }
  out.final_ids.reserve(final_nodes.size());
  for (const auto &f : final_nodes) {
    const uint32_t *id = ids.find(f);
    out.final_ids.push_back(id ? *id : kAbsent);
  }
  return out;
}

}  // namespace

PlanVerdict validate_layer_plan(const LayerPlan &plan, const FeatureDependencyList &node_deps,
                                const Names &final_nodes, const FeatureDependencyList *artificial_deps) {
  if (plan.empty()) return empty_plan_verdict();
  const FeatureDependencyList deps_map =
      artificial_deps ? compute_total_deps(node_deps, *artificial_deps) : node_deps;
  NameIds ids;
  // Keys of the dependency map first, then each key's list as indices.
  for (const auto &[k, _] : deps_map) ids(k);
  const size_t key_count = ids.names.size();
  FlatLists dep_ids;
  dep_ids.start.reserve(key_count + 1);
  for (const auto &[k, deps] : deps_map) {
    for (const auto &d : deps) dep_ids.ids.push_back(ids(d));
    dep_ids.close_list();
  }
  const NamedPlanIds named = plan_ids(plan, ids, final_nodes);
  return validate_by_id(
      named.layers, ids.names.size(), [&](uint32_t id) -> const std::string & { return *ids.names[id]; }, key_count,
      [&](uint32_t id) { return dep_ids.of(id); }, final_nodes, named.final_ids);
}

PlanVerdict validate_layer_plan(const IndexedPlan &plan, const IndexedGraph &g, const std::vector<NodeIds> *artificial,
                                const Names &final_nodes, const NodeIds &final_ids) {
  if (plan.empty()) return empty_plan_verdict();
  // Each layer lists its keys once, in name order.
  std::vector<IdLayer> layers;
  layers.reserve(plan.size());
  for (const IndexedPlanLayer &l : plan) layers.push_back(IdLayer{l.layer, &l.computed, &l.reported, &l.computed, &l.reported});
  auto name_of = [&g](uint32_t id) -> const std::string & { return g.name(id); };
  // Without artificial lists the graph's own are read (empty past the
  // keys, as FlatLists reads).
  if (!artificial)
    return validate_by_id(layers, g.size(), name_of, g.keys(), [&g](uint32_t id) { return g.deps(id); }, final_nodes,
                          final_ids);
  // Each key's list, then its artificial one, as one list.
  FlatLists dep_ids;
  size_t total = 0;
  for (uint32_t k = 0; k < g.keys(); ++k) total += g.deps(k).size() + (artificial ? (*artificial)[k].size() : 0);
  dep_ids.reserve(g.keys(), total);
  for (uint32_t k = 0; k < g.keys(); ++k) {
    dep_ids.append(g.deps(k));
    if (artificial) dep_ids.append((*artificial)[k]);
    dep_ids.close_list();
  }
  return validate_by_id(layers, g.size(), name_of, g.keys(), [&](uint32_t id) { return dep_ids.of(id); }, final_nodes,
                        final_ids);
}

}  // namespace tarnwick::translator::dag
