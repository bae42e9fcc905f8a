// Layered order, explicit-node graph, layer bounds with isolation, plan and
// validation.
#include "components/translator/dag/layers.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "components/translator/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::dag {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Keys as indices, with in-degrees and dependents lists (for each key, the
// keys that list it, once per listing, in key order then list order).
struct KahnGraph {
  Names names;
  std::unordered_map<std::string, size_t> index;
  std::vector<size_t> in_degree;
  std::vector<std::vector<size_t>> dependents;

  explicit KahnGraph(const FeatureDependencyList &node_deps) {
    names.reserve(node_deps.size());
    for (const auto &[k, deps] : node_deps) {
      index.emplace(k, names.size());
      names.push_back(k);
      in_degree.push_back(deps.size());
    }
    dependents.resize(names.size());
    size_t i = 0;
    for (const auto &[k, deps] : node_deps) {
      for (const auto &d : deps) {
        auto it = index.find(d);
        if (it == index.end()) throw shared::KeyError(d);
        dependents[it->second].push_back(i);
      }
      ++i;
    }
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

[[noreturn]] void explain_unplaced(const FeatureDependencyList &node_deps, const KahnGraph &g,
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
  for (size_t i = 0; i < g.names.size(); ++i)
    if (!placed[i]) missing.push_back(g.names[i]);
  throw shared::UserException(codes::kTopologicalOrderIncoherences,
                              "The layer for some features are missing: " + shared::py_repr_set(missing));
}

}  // namespace

LayerMap get_topological_layers(const FeatureDependencyList &node_deps) {
  KahnGraph g(node_deps);
  std::vector<size_t> degree = g.in_degree;
  std::vector<char> placed(g.names.size(), 0);
  std::vector<size_t> wave, next;
  for (size_t i = 0; i < g.names.size(); ++i)
    if (degree[i] == 0) wave.push_back(i);
  LayerMap out;
  int64_t layer = 0;
  size_t count = 0;
  while (!wave.empty()) {
    next.clear();
    for (size_t v : wave) {
      out.set(g.names[v], layer);
      placed[v] = 1;
      ++count;
      for (size_t d : g.dependents[v])
        if (--degree[d] == 0) next.push_back(d);
    }
    ++layer;
    std::swap(wave, next);
  }
  if (count != g.names.size()) explain_unplaced(node_deps, g, placed);
  return out;
}

// ---- explicit-node graph ----

namespace {

// Names appended once each, in order of first appearance: a short list is
// searched as it is, a long one through a set of its names.
class UniqueAppender {
 public:
  explicit UniqueAppender(Names &out) : out_(out) {}
  void add(const std::string &name) {
    if (indexed_) {
      if (seen_.insert(name).second) out_.push_back(name);
      return;
    }
    if (std::find(out_.begin(), out_.end(), name) != out_.end()) return;
    out_.push_back(name);
    if (out_.size() >= kLinearLimit) {
      seen_.insert(out_.begin(), out_.end());
      indexed_ = true;
    }
  }
  void add_all(const Names &names) {
    for (const auto &n : names) add(n);
  }

 private:
  static constexpr size_t kLinearLimit = 16;
  Names &out_;
  std::unordered_set<std::string> seen_;
  bool indexed_ = false;
};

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

}  // namespace

FeatureDependencyList filter_dag_preserve_dependencies(const FeatureDependencyList &dag,
                                                       const Names &explicit_nodes) {
  std::unordered_set<std::string> explicit_set(explicit_nodes.begin(), explicit_nodes.end());

  // Intermediaries (names of `dag` that are not explicit) as indices.
  std::unordered_map<std::string, size_t> inter_index;
  Names inter_names;
  auto intern = [&](const std::string &n) {
    auto [it, fresh] = inter_index.try_emplace(n, inter_names.size());
    if (fresh) inter_names.push_back(n);
    return it->second;
  };
  for (const auto &[k, deps] : dag) {
    if (!explicit_set.contains(k)) intern(k);
    for (const auto &d : deps)
      if (!explicit_set.contains(d)) intern(d);
  }
  // Each intermediary's list: explicit names as they are, intermediaries by
  // index (explicit names carry kNone).
  struct Edge {
    const std::string *name;
    size_t inter;
  };
  std::vector<std::vector<Edge>> edges(inter_names.size());
  std::vector<std::vector<size_t>> inter_adj(inter_names.size());
  for (size_t i = 0; i < inter_names.size(); ++i) {
    const Names *deps = dag.find(inter_names[i]);
    if (!deps) continue;
    for (const auto &d : *deps) {
      size_t j = explicit_set.contains(d) ? kNone : inter_index.at(d);
      edges[i].push_back({&d, j});
      if (j != kNone) inter_adj[i].push_back(j);
    }
  }

  // Explicit nodes reached from each intermediary, in first-meet order.
  // Components of the intermediaries come dependencies first, so every
  // intermediary outside a component has its list when the component is
  // done. Inside a cyclic component the order depends on the entry point,
  // so each member is walked on its own.
  std::vector<Names> reach(inter_names.size());
  std::vector<char> done(inter_names.size(), 0);
  std::vector<size_t> comp_of(inter_names.size(), kNone);

  VisitMarks visited(inter_names.size());
  std::vector<std::pair<size_t, size_t>> stack;
  // Depth-first walk from `start` (an intermediary) using finished lists of
  // intermediaries outside `comp` and walking those inside it.
  auto walk_from = [&](size_t start, size_t comp) {
    Names out;
    UniqueAppender unique(out);
    visited.next_walk();
    visited.visit(start);
    stack.assign(1, {start, 0});
    while (!stack.empty()) {
      auto &top = stack.back();
      if (top.second == edges[top.first].size()) {
        stack.pop_back();
        continue;
      }
      const Edge &e = edges[top.first][top.second++];
      if (e.inter == kNone) {
        unique.add(*e.name);
      } else if (comp_of[e.inter] != comp || done[e.inter]) {
        if (visited.visit(e.inter)) unique.add_all(reach[e.inter]);
      } else if (visited.visit(e.inter)) {
        stack.emplace_back(e.inter, 0);
      }
    }
    return out;
  };

  {
    // Tarjan over the intermediaries (the shared helper works on names).
    FeatureDependencyList inter_graph;
    for (size_t i = 0; i < inter_names.size(); ++i) {
      Names deps;
      for (size_t j : inter_adj[i]) deps.push_back(inter_names[j]);
      inter_graph.set(inter_names[i], std::move(deps));
    }
    size_t comp_id = 0;
    for (const Names &comp : tarjan_scc(inter_graph)) {
      for (const auto &n : comp) comp_of[inter_index.at(n)] = comp_id;
      for (const auto &n : comp) {
        size_t i = inter_index.at(n);
        reach[i] = walk_from(i, comp_id);
      }
      for (const auto &n : comp) done[inter_index.at(n)] = 1;
      ++comp_id;
    }
  }

  FeatureDependencyList out;
  for (const auto &node : explicit_nodes) {
    if (out.contains(node)) continue;
    Names result;
    if (const Names *deps = dag.find(node)) {
      UniqueAppender unique(result);
      visited.next_walk();
      for (const auto &d : *deps) {
        if (explicit_set.contains(d)) {
          unique.add(d);
        } else {
          size_t j = inter_index.at(d);
          if (visited.visit(j)) unique.add_all(reach[j]);
        }
      }
    }
    out.set(node, std::move(result));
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
// every added edge, at the cost of one layering.
FeatureDependencyList add_isolation_constraints(const FeatureDependencyList &node_deps,
                                                const Names &isolated_nodes) {
  if (isolated_nodes.empty()) return {};
  FeatureDependencyList artificial;
  for (const auto &[k, _] : node_deps) artificial.set(k, {});

  KahnGraph g(node_deps);
  std::unordered_set<std::string> isolated(isolated_nodes.begin(), isolated_nodes.end());
  std::vector<size_t> degree = g.in_degree;
  std::vector<size_t> wave, next;
  for (size_t i = 0; i < g.names.size(); ++i)
    if (degree[i] == 0) wave.push_back(i);
  size_t count = 0;
  while (!wave.empty()) {
    size_t mover = kNone;
    for (size_t v : wave)
      if (isolated.contains(g.names[v])) {
        mover = v;
        break;
      }
    if (mover != kNone && wave.size() > 1) {
      std::vector<size_t> followers;
      for (size_t v : wave)
        if (v != mover && !isolated.contains(g.names[v])) followers.push_back(v);
      for (size_t v : wave)
        if (v != mover && isolated.contains(g.names[v])) followers.push_back(v);
      auto &deps_of_mover = g.dependents[mover];
      for (size_t f : followers) {
        artificial.find(g.names[f])->push_back(g.names[mover]);
        ++degree[f];
        // Dependents stay in key order, as a fresh layering would list them.
        deps_of_mover.insert(std::upper_bound(deps_of_mover.begin(), deps_of_mover.end(), f), f);
      }
      wave.assign(1, mover);
    }
    next.clear();
    for (size_t v : wave) {
      ++count;
      for (size_t d : g.dependents[v])
        if (--degree[d] == 0) next.push_back(d);
    }
    std::swap(wave, next);
  }
  if (count != g.names.size()) get_topological_layers(node_deps);  // raises the cycle report
  return artificial;
}

LayerBounds compute_layer_bounds(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                 const Names &isolated_nodes) {
  LayerBounds b;
  b.artificial_deps = add_isolation_constraints(node_deps, isolated_nodes);
  FeatureDependencyList total = compute_total_deps(node_deps, b.artificial_deps);
  b.min_layers = get_topological_layers(total);
  // Highest layer among each node's dependents.
  std::unordered_map<std::string, int64_t> highest_dependent;
  for (const auto &[k, deps] : total) {
    int64_t layer = *b.min_layers.find(k);
    for (const auto &d : deps) {
      auto [it, fresh] = highest_dependent.try_emplace(d, layer);
      if (!fresh) it->second = std::max(it->second, layer);
    }
  }
  int64_t final_layer = 0;
  for (const auto &[k, layer] : b.min_layers) final_layer = std::max(final_layer, layer);
  for (const auto &[k, _] : total) {
    auto it = highest_dependent.find(k);
    b.max_layers_natural.set(k, it == highest_dependent.end() ? *b.min_layers.find(k) : it->second - 1);
  }
  b.max_layers_final = b.max_layers_natural;
  for (const auto &f : final_nodes) b.max_layers_final.set(f, final_layer);
  return b;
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

namespace {

// Every name the check meets, as an index: the plan of a long chain lists
// each node again on every later layer, so the per-layer sets are marks in
// arrays indexed by name rather than hashed sets of names.
struct NameIds {
  std::unordered_map<std::string_view, uint32_t> index;
  std::vector<const std::string *> names;
  uint32_t operator()(const std::string &n) {
    auto [it, fresh] = index.try_emplace(n, static_cast<uint32_t>(names.size()));
    if (fresh) names.push_back(&n);
    return it->second;
  }
  const uint32_t *find(const std::string &n) const {
    auto it = index.find(n);
    return it == index.end() ? nullptr : &it->second;
  }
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

// Marks that say "in this set" when they equal the current stamp.
struct Marks {
  std::vector<uint64_t> stamp;
  void fit(size_t n) {
    if (stamp.size() < n) stamp.resize(n, 0);
  }
  bool has(uint32_t id, uint64_t s) const { return id < stamp.size() && stamp[id] == s; }
};

}  // namespace

PlanVerdict validate_layer_plan(const LayerPlan &plan, const FeatureDependencyList &node_deps,
                                const Names &final_nodes, const FeatureDependencyList *artificial_deps) {
  const FeatureDependencyList deps_map =
      artificial_deps ? compute_total_deps(node_deps, *artificial_deps) : node_deps;
  static const Names kNoDeps;
  auto list_of = [&](const std::string &n) -> const Names & {
    const Names *l = deps_map.find(n);
    return l ? *l : kNoDeps;
  };
  PlanVerdict v;
  Names &errors = v.errors;
  if (plan.empty()) {
    errors.push_back("Empty plan");
    return v;
  }

  NameIds ids;
  // Keys of the dependency map first, then each key's list as indices.
  std::vector<char> is_key;
  for (const auto &[k, _] : deps_map) ids(k);
  is_key.assign(ids.names.size(), 1);
  std::vector<std::vector<uint32_t>> dep_ids(ids.names.size());
  {
    size_t i = 0;
    for (const auto &[k, deps] : deps_map) {
      auto &out = dep_ids[i++];
      out.reserve(deps.size());
      for (const auto &d : deps) out.push_back(ids(d));
    }
  }
  static const std::vector<uint32_t> kNoIds;
  auto dep_ids_of = [&](uint32_t id) -> const std::vector<uint32_t> & {
    return id < dep_ids.size() ? dep_ids[id] : kNoIds;
  };

  const int64_t last = plan.rbegin()->first;
  auto layer_str = [](int64_t l) { return std::to_string(l); };
  // C and R of the current layer, `avail` the previous layer's C and R,
  // all_computed every computed name so far.
  Marks in_c, in_r, avail;
  std::vector<char> all_computed;
  std::vector<uint32_t> c_ids;
  // Each layer's reported names as indices, kept for the consumer check.
  std::vector<std::vector<uint32_t>> reported_ids;
  reported_ids.reserve(plan.size());
  uint64_t seq = 0, prev_seq = 0;
  auto grow = [&] {
    const size_t n = ids.names.size();
    in_c.fit(n);
    in_r.fit(n);
    avail.fit(n);
    if (all_computed.size() < n) all_computed.resize(n, 0);
  };
  for (const auto &[L, entry] : plan) {
    ++seq;
    if (L == 0) prev_seq = 0;  // nothing before layer 0
    c_ids.clear();
    std::vector<uint32_t> &r_ids = reported_ids.emplace_back();
    r_ids.reserve(entry.reported.size());
    for (const auto &n : entry.computed) c_ids.push_back(ids(n));
    for (const auto &n : entry.reported) r_ids.push_back(ids(n));
    grow();
    for (uint32_t id : c_ids) in_c.stamp[id] = seq;
    for (uint32_t id : r_ids) in_r.stamp[id] = seq;
    Names shared_cr, repeated;
    {
      // Each computed name once: its C mark moves to the "seen" value.
      const uint64_t seen = ~seq;
      for (uint32_t id : c_ids) {
        if (in_c.stamp[id] != seq) continue;
        in_c.stamp[id] = seen;
        if (in_r.has(id, seq)) shared_cr.push_back(*ids.names[id]);
        if (all_computed[id]) repeated.push_back(*ids.names[id]);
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
    const SortedDistinct reported(entry.reported), computed(entry.computed);
    if (L == 0) {
      if (!r_ids.empty())
        errors.push_back("Layer 0: cannot report nodes " + shared::py_repr_set(*reported) +
                         " - nothing computed yet");
      for (const auto &n : *computed)
        if (!list_of(n).empty())
          errors.push_back("Layer 0: node " + shared::py_repr_str(n) + " has dependencies " +
                           shared::py_repr_str_list(list_of(n)) + " but none can be available yet");
    }
    auto available = [&](uint32_t id) { return prev_seq != 0 && avail.has(id, prev_seq); };
    for (size_t i = 0; i < (*reported).size(); ++i) {
      const std::string &n = (*reported)[i];
      const uint32_t id = reported.is_view() ? r_ids[i] : *ids.find(n);
      if (!available(id) && !in_c.has(id, seq))
        errors.push_back("Layer " + layer_str(L) + ": node " + shared::py_repr_str(n) + " reported but not available");
    }
    for (const auto &n : *computed) {
      Names missing;
      for (uint32_t d : dep_ids_of(*ids.find(n)))
        if (!available(d)) missing.push_back(*ids.names[d]);
      if (!missing.empty())
        errors.push_back("Layer " + layer_str(L) + ": node " + shared::py_repr_str(n) + " computed but dependencies " +
                         shared::py_repr_set(std::move(missing)) + " not available from previous layer");
    }
    for (uint32_t id : c_ids) avail.stamp[id] = seq;
    for (uint32_t id : r_ids) avail.stamp[id] = seq;
    prev_seq = seq;
  }
  // `prev_seq` now marks the last layer's nodes.
  {
    Names missing_finals;
    for (const auto &f : final_nodes) {
      const uint32_t *id = ids.find(f);
      if (!id || !avail.has(*id, prev_seq)) missing_finals.push_back(f);
    }
    if (!missing_finals.empty())
      errors.push_back("Final nodes " + shared::py_repr_set(std::move(missing_finals)) +
                       " not available in last layer " + layer_str(last));
  }
  Names never, unknown;
  for (uint32_t id = 0; id < is_key.size(); ++id)
    if (!all_computed[id]) never.push_back(*ids.names[id]);
  for (uint32_t id = static_cast<uint32_t>(is_key.size()); id < all_computed.size(); ++id)
    if (all_computed[id]) unknown.push_back(*ids.names[id]);
  if (!never.empty()) errors.push_back("Nodes " + shared::py_repr_set(std::move(never)) + " never computed");
  if (!unknown.empty()) errors.push_back("Unknown nodes " + shared::py_repr_set(std::move(unknown)) + " computed");
  // A reported node must be read by a node computed in a later layer: keep
  // the latest layer in which some node listing it is computed.
  std::vector<int64_t> last_consumer(ids.names.size(), 0);
  std::vector<char> consumed(ids.names.size(), 0);
  for (const auto &[L, entry] : plan)
    for (const auto &n : entry.computed)
      for (uint32_t d : dep_ids_of(*ids.find(n))) {
        if (!consumed[d]) {
          consumed[d] = 1;
          last_consumer[d] = L;
        } else {
          last_consumer[d] = std::max(last_consumer[d], L);
        }
      }
  std::vector<char> is_final(ids.names.size(), 0);
  for (const auto &f : final_nodes)
    if (const uint32_t *id = ids.find(f)) is_final[*id] = 1;
  size_t layer_index = 0;
  for (const auto &[L, entry] : plan) {
    const SortedDistinct reported(entry.reported);
    const std::vector<uint32_t> &r_ids = reported_ids[layer_index++];
    for (size_t i = 0; i < (*reported).size(); ++i) {
      const std::string &n = (*reported)[i];
      const uint32_t id = reported.is_view() ? r_ids[i] : *ids.find(n);
      if (is_final[id]) continue;
      if (!consumed[id] || last_consumer[id] <= L)
        errors.push_back("Layer " + layer_str(L) + ": node " + shared::py_repr_str(n) + " reported but never consumed");
    }
  }
  v.is_valid = errors.empty();
  return v;
}

}  // namespace tarnwick::translator::dag
