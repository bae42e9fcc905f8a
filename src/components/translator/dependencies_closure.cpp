// Closures over the feature graph: the transitive dependencies among a
// query's explicit features, the upstream set of a list of features (loading
// what it visits into the local set), and the features downstream of
// changed ones.
#include <algorithm>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "components/translator/dag/graph.h"
#include "components/translator/dependencies.h"
#include "datamodel/functions/registry.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator {

namespace {

void require_flag(const std::optional<bool> &follow_feature_literals) {
  if (!follow_feature_literals)
    throw shared::ApplicationException(codes::kFollowFeatureLiteralsNotSet,
                                       "follow_feature_literals needs to be explicitely set to True or False.");
}

FeatureDependencyList *non_empty_or_null(FeatureDependencyList *m) { return m && !m->empty() ? m : nullptr; }

// Keeps the set from refreshing its derived state during a walk, and lowers
// the flag again on every exit when it was not raised before.
class RefreshSuppression {
 public:
  explicit RefreshSuppression(LocalFeatures &set) : set_(set), was_suppressed_(set.is_refresh_suppressed()) {
    if (!was_suppressed_) set_.suppress_refresh = true;
  }
  ~RefreshSuppression() {
    if (!was_suppressed_) set_.suppress_refresh = false;
  }
  RefreshSuppression(const RefreshSuppression &) = delete;
  RefreshSuppression &operator=(const RefreshSuppression &) = delete;

 private:
  LocalFeatures &set_;
  bool was_suppressed_;
};

// The three loads of one visited node. Only the names the set lacks are
// asked of the store (the store skips the others anyway). Unnamed
// dependencies are loaded in full once; afterwards only from the features
// appended since the last load, which leaves the set as the full scan
// would (the features before them already had theirs loaded) at the cost
// of the new ones alone. A change other than appends (a new generation of
// the map) falls back to the full scan. The local functions are looked at
// again only when the set changed since the last look: the loader reads
// nothing else of it.
// Whether the set's last look at the functions its features call read
// every entry of its map as it reads now, under the request's registry: a
// look again would read nothing (a planning that loaded them just before
// its walk).
bool functions_looked_at(const LocalFeatures &set) {
  const auto &examined = set.examined_functions;
  return set.size() > 0 && examined.registry == &datamodel::get_local_function_registry() &&
         examined.generation == set.features.generation() && examined.covered == set.size();
}

class NodeLoader {
 public:
  explicit NodeLoader(LocalFeatures &set) : set_(set) {}

  void load(const std::vector<FeatureName> &deps) {
    missing_.clear();
    for (const auto &d : deps)
      if (!set_.contains(d)) missing_.push_back(d);
    load_missing();
  }
  // The names the caller found missing go here, then load_missing().
  std::vector<FeatureName> &missing() {
    missing_.clear();
    return missing_;
  }
  void load_missing() {
    // Most nodes find every name held and the set as it was at the last
    // call: nothing to load or look at again.
    if (missing_.empty() && loaded_once_ && functions_looked_at_) {
      const uint64_t generation = set_.features.generation();
      const size_t size = set_.size();
      if (generation == generation_ && size == covered_ && generation == functions_generation_ &&
          size == functions_covered_)
        return;
    }
    if (!missing_.empty()) set_.load_features(missing_);
    if (!loaded_once_ || set_.features.generation() != generation_ || set_.size() < covered_) {
      set_.load_unnamed_features();
      loaded_once_ = true;
    } else if (set_.size() > covered_) {
      std::vector<std::string> added;
      const auto &entries = set_.items();
      for (size_t i = covered_; i < entries.size(); ++i) added.push_back(entries[i].first);
      set_.load_unnamed_features_from(added);
    }
    if (!functions_looked_at_ || set_.features.generation() != functions_generation_ ||
        set_.size() != functions_covered_) {
      if (!functions_looked_at(set_)) set_.load_functions_in_local_function_registry();
      functions_looked_at_ = true;
      functions_generation_ = set_.features.generation();
      functions_covered_ = set_.size();
    }
    generation_ = set_.features.generation();
    covered_ = set_.size();
  }

 private:
  LocalFeatures &set_;
  std::vector<FeatureName> missing_;
  bool loaded_once_ = false;
  uint64_t generation_ = 0;
  size_t covered_ = 0;
  bool functions_looked_at_ = false;
  uint64_t functions_generation_ = 0;
  size_t functions_covered_ = 0;
};

// The upstream walk over the ids of the set's open scope: marks by id,
// names read from the scope's table, each name found given to `found` as
// it stands there with its id (none when the names found are not
// `listed`).
template <typename Found>
void upstream_by_id(const std::vector<FeatureName> &nodes, const LocalFeatures &set, KeptDependencies &kept,
                    NodeLoader &loader, bool follow, bool listed, Found &&found) {
  // By id, grown as ids are given: whether the node was visited, was found
  // (given to `found`) and is held by the set. A name the set held stays
  // held during the walk (loads only add), so it is looked up once.
  enum : char { kVisited = 1, kFound = 2, kHeld = 4 };
  dag::SpareVector<char> spare_marks;
  std::vector<char> &marks = *spare_marks;
  auto mark = [&](uint32_t id) -> char & {
    if (marks.size() <= id) marks.resize(std::max<size_t>(kept.size(), id + 1), 0);
    return marks[id];
  };
  dag::SpareVector<uint32_t> spare_stack;
  std::vector<uint32_t> &stack = *spare_stack;
  stack.reserve(nodes.size());
  for (const auto &n : nodes) stack.push_back(kept.id(n));
  while (!stack.empty()) {
    const uint32_t node = stack.back();
    stack.pop_back();
    if (mark(node) & kVisited) continue;
    const KeptDependencies::List deps = kept.list(node, follow);
    mark(node) |= kVisited;
    std::vector<FeatureName> &missing = loader.missing();
    for (uint32_t d : deps.ids) {
      char &m = mark(d);
      if (m & kHeld) continue;
      const std::string &name = kept.name(d);
      // A name whose list was made from the record the set still holds
      // under it is held.
      if (kept.held(d, follow) || set.contains(name)) m |= kHeld;
      else missing.push_back(name);
    }
    loader.load_missing();
    for (uint32_t d : deps.ids) {
      const std::string &name = kept.name(d);
      if (name.empty())
        throw shared::ApplicationException(codes::kDependencyEmptyOrNone, "Dependency dep='' is empty or None.");
      char &m = mark(d);
      if (m & kVisited) continue;
      if (listed && !(m & kFound)) {
        m |= kFound;
        found(d, name);
      }
      stack.push_back(d);
    }
  }
}

}  // namespace

SharedRecursiveDependencies compute_recursive_dependencies_shared(const std::vector<FeatureName> &explicit_nodes,
                                                                  const LocalFeatures &local_features,
                                                                  FeatureDependencyList *additional_dependencies,
                                                                  std::optional<bool> follow_feature_literals,
                                                                  const FeatureDependencyList *precomputed_direct_deps) {
  FeatureDependencyList *additional = non_empty_or_null(additional_dependencies);
  require_flag(follow_feature_literals);

  SharedRecursiveDependencies out;
  // Explicit nodes as indices (a repeated name keeps its first index), so
  // the walks below mark and look up integers rather than hashing names:
  // the closures of a long chain hold a quadratic number of entries.
  std::unordered_map<std::string_view, uint32_t> index;
  index.reserve(explicit_nodes.size());
  std::vector<const FeatureName *> names;
  for (const auto &node : explicit_nodes)
    if (index.try_emplace(node, static_cast<uint32_t>(names.size())).second) names.push_back(&node);
  std::vector<std::vector<uint32_t>> within_explicit(names.size());
  for (const auto &node : explicit_nodes) {
    const std::vector<FeatureName> *pre = precomputed_direct_deps ? precomputed_direct_deps->find(node) : nullptr;
    std::vector<FeatureName> deps =
        pre ? *pre : compute_direct_dependencies(node, local_features, additional, follow_feature_literals);
    std::vector<uint32_t> inside;
    for (const auto &d : deps)
      if (auto it = index.find(d); it != index.end()) inside.push_back(it->second);
    within_explicit[index.find(node)->second] = std::move(inside);
    out.full_direct_deps.set(node, std::move(deps));
  }

  // Depth-first, names in order of first visit. The walk reads nothing of
  // its start but the start's list, so one walk per distinct list serves
  // every node that has it.
  dag::ReachWalks walks(within_explicit);
  std::map<std::vector<uint32_t>, SharedNames> walked;
  for (const auto &node : explicit_nodes) {
    const std::vector<uint32_t> &start = within_explicit[index.find(node)->second];
    SharedNames &reached = walked[start];
    if (!reached) {
      std::vector<FeatureName> visited_order;
      walks.from(start, [&](uint32_t p) { visited_order.push_back(*names[p]); });
      reached = std::make_shared<const std::vector<FeatureName>>(std::move(visited_order));
    }
    out.dependencies_recursive.set(node, reached);
  }
  return out;
}

RecursiveDependencies compute_recursive_dependencies(const std::vector<FeatureName> &explicit_nodes,
                                                     const LocalFeatures &local_features,
                                                     FeatureDependencyList *additional_dependencies,
                                                     std::optional<bool> follow_feature_literals,
                                                     const FeatureDependencyList *precomputed_direct_deps) {
  SharedRecursiveDependencies shared = compute_recursive_dependencies_shared(
      explicit_nodes, local_features, additional_dependencies, follow_feature_literals, precomputed_direct_deps);
  return {expand_shared_dependencies(shared.dependencies_recursive), std::move(shared.full_direct_deps)};
}

FeatureDependencyList expand_shared_dependencies(const SharedDependencyList &shared) {
  FeatureDependencyList out;
  for (const auto &[name, names] : shared) out.set(name, *names);
  return out;
}

std::vector<FeatureName> get_upstream_dependencies(const shared::ValueList &nodes, LocalFeatures &local_features,
                                                   FeatureDependencyList *additional_dependencies,
                                                   std::optional<bool> follow_feature_literals) {
  std::vector<FeatureName> names;
  for (const shared::Value &node : nodes) {
    if (node.is_null()) continue;
    const std::string *text = node.string_like();
    if (!text || text->empty())
      throw shared::ApplicationException(codes::kNodeNotStringOrEmpty,
                                         "Node node=" + shared::py_repr(node) + " is not a string or is empty.");
    names.push_back(*text);
  }
  return get_upstream_dependencies(names, local_features, additional_dependencies, follow_feature_literals);
}

namespace {

// The walk of get_upstream_dependencies. With `views`, the names found go
// there as views (see UpstreamNames) and the answer is empty.
std::vector<FeatureName> upstream_walk(const std::vector<FeatureName> &nodes, LocalFeatures &local_features,
                                       FeatureDependencyList *additional_dependencies,
                                       std::optional<bool> follow_feature_literals, bool listed,
                                       UpstreamNames *views = nullptr) {
  for (const auto &n : nodes)
    if (n.empty())
      throw shared::ApplicationException(codes::kNodeNotStringOrEmpty, "Node node='' is not a string or is empty.");
  FeatureDependencyList *additional = non_empty_or_null(additional_dependencies);
  require_flag(follow_feature_literals);

  RefreshSuppression suppression(local_features);
  NodeLoader loader(local_features);
  if (!additional)
    if (KeptDependencies kept = KeptDependencies::of(local_features)) {
      std::vector<FeatureName> result;  // in the order names are found
      if (views) {
        views->holder = kept.names_holder();
        upstream_by_id(nodes, local_features, kept, loader, *follow_feature_literals, listed,
                       [views](uint32_t id, const FeatureName &name) {
                         views->names.push_back(&name);
                         views->ids.push_back(id);
                       });
      } else {
        upstream_by_id(nodes, local_features, kept, loader, *follow_feature_literals, listed,
                       [&result](uint32_t, const FeatureName &name) { result.push_back(name); });
      }
      return result;
    }
  // Every name met, held once (a deque keeps their addresses), with what
  // the walk knows of it: one lookup per name read.
  struct Met {
    const std::string *name = nullptr;
    bool visited = false;
    bool in_result = false;
  };
  std::deque<FeatureName> held;
  std::deque<Met> met;  // by id, in the order met
  dag::NameSet ids(local_features.size());
  auto meet = [&](const FeatureName &name) -> Met & {
    if (const uint32_t *id = ids.id_of(name)) return met[*id];
    const std::string &kept = held.emplace_back(name);
    ids.insert(kept);
    return met.emplace_back(Met{&kept});
  };
  std::vector<Met *> stack;
  stack.reserve(nodes.size());
  for (const auto &n : nodes) stack.push_back(&meet(n));
  std::vector<FeatureName> result;  // in the order names are found
  std::vector<FeatureName> computed;
  while (!stack.empty()) {
    Met &node = *stack.back();
    stack.pop_back();
    if (node.visited) continue;
    // Without extra dependencies, the lists the set's scope keeps.
    if (additional) computed = compute_direct_dependencies(*node.name, local_features, additional, follow_feature_literals);
    const std::vector<FeatureName> &deps =
        additional ? computed : direct_dependencies_kept(*node.name, local_features, *follow_feature_literals, computed);
    node.visited = true;
    loader.load(deps);
    for (const auto &dep : deps) {
      if (dep.empty())
        throw shared::ApplicationException(codes::kDependencyEmptyOrNone, "Dependency dep='' is empty or None.");
      Met &m = meet(dep);
      if (m.visited) continue;
      if (listed && !m.in_result) {
        m.in_result = true;
        result.push_back(*m.name);
      }
      stack.push_back(&m);
    }
  }
  return result;
}

}  // namespace

std::vector<FeatureName> get_upstream_dependencies(const std::vector<FeatureName> &nodes,
                                                   LocalFeatures &local_features,
                                                   FeatureDependencyList *additional_dependencies,
                                                   std::optional<bool> follow_feature_literals) {
  return upstream_walk(nodes, local_features, additional_dependencies, follow_feature_literals, true);
}

UpstreamNames get_upstream_dependency_views(const std::vector<FeatureName> &nodes, LocalFeatures &local_features,
                                            FeatureDependencyList *additional_dependencies,
                                            std::optional<bool> follow_feature_literals) {
  UpstreamNames out;
  std::vector<FeatureName> copies =
      upstream_walk(nodes, local_features, additional_dependencies, follow_feature_literals, true, &out);
  if (!out.holder) {
    // A walk by name: its answer is kept where the views read it.
    auto held = std::make_shared<const std::vector<FeatureName>>(std::move(copies));
    out.names.reserve(held->size());
    for (const auto &n : *held) out.names.push_back(&n);
    out.holder = std::move(held);
  }
  return out;
}

void load_upstream_dependencies(const std::vector<FeatureName> &nodes, LocalFeatures &local_features) {
  upstream_walk(nodes, local_features, nullptr, false, false);
}

std::vector<FeatureName> get_downstream_features(const std::vector<FeatureName> &nodes,
                                                 const LocalFeatures &local_features,
                                                 bool follow_feature_literals) {
  // Who reads whom, from the parameter expressions alone.
  std::unordered_map<std::string, std::vector<FeatureName>> readers;
  for (const auto &[name, feature] : local_features.all_items()) {
    if (!feature) continue;
    for (const auto &[param, e] : feature->params)
      for (auto &read : extract_dependencies_from_expr(e, local_features, follow_feature_literals)) {
        auto &entry = readers[read];
        if (entry.empty() || entry.back() != name) entry.push_back(name);
      }
  }
  std::vector<FeatureName> result;
  std::unordered_set<std::string> in_result;
  for (const auto &n : nodes)
    if (in_result.insert(n).second) result.push_back(n);
  for (size_t head = 0; head < result.size(); ++head) {
    auto it = readers.find(result[head]);
    if (it == readers.end()) continue;
    for (const auto &reader : it->second)
      if (in_result.insert(reader).second) result.push_back(reader);
  }
  return result;
}

}  // namespace tarnwick::translator
