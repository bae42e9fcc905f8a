// Layer planning entry: loads and types what the final nodes need, chooses
// the explicit nodes, plans their layers, checks the plan and reports the
// audit.
#include "components/translator/core/features_per_layer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/dag/graph.h"
#include "components/translator/dag/inline_depth.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/output_data.h"

namespace tarnwick::translator {

namespace {

using Names = std::vector<std::string>;

// Both asked once per feature: most functions are told apart by their
// first letter, without hashing the name.
bool is_source_function(std::string_view f) {
  if (f.empty() || (f[0] != 'I' && f[0] != 'E')) return false;
  return f == "INPUT" || f == "EXTERNAL_SQL_EXTRACT" || f == "EXTERNAL_REDIS" || f == "EXTERNAL_VIEW_EXTRACT" ||
         f == "EXTERNAL_HTTP";
}

bool is_binding_function(std::string_view f) {
  if (f.empty() || f[0] != 'B') return false;
  return f == "BIND_SQL" || f == "BIND_SQL_OR" || f == "BIND_VALUES" || f == "BIND_COLUMNS";
}

// The explicit nodes: the final nodes, the upstream names of source
// functions, the intermediary and the isolated ones, each once, then the
// bindings that bind one of those (the set's names are each met once: a
// binding joins when it is not requested and binds a requested name).
// A few names (a query of one feature, mostly) are told apart by comparing
// them with those taken; more, through a table of views of the caller's
// lists, which stay as they are meanwhile.
Names choose_explicit_nodes(const Names &final_nodes, const std::vector<const std::string *> &sources,
                            const Names &intermediary_nodes, const Names &isolated_features,
                            datamodel::LocalFeatures &local_features) {
  constexpr size_t kFewNames = 8;
  const size_t expected = final_nodes.size() + sources.size() + intermediary_nodes.size() + isolated_features.size();
  const bool few = expected <= kFewNames;
  // The requested names lead the list, the bindings follow.
  Names explicit_nodes;
  explicit_nodes.reserve(expected);
  size_t requested = 0;
  dag::NameSet requested_set(few ? 0 : expected);
  auto taken = [&](std::string_view n) {
    if (!few) return requested_set.contains(n);
    const auto first = explicit_nodes.begin(), last = first + static_cast<std::ptrdiff_t>(requested);
    return std::find(first, last, n) != last;
  };
  auto take = [&](const std::string &n) {
    if (few ? taken(n) : !requested_set.insert(n)) return;
    explicit_nodes.push_back(n);
    ++requested;
  };
  for (const auto &n : final_nodes) take(n);
  for (const std::string *n : sources) take(*n);
  for (const auto &n : intermediary_nodes) take(n);
  for (const auto &n : isolated_features) take(n);
  // The places of the set's bindings: a map lent by the request's base has
  // them found once for every set reading it.
  auto places = std::static_pointer_cast<const std::vector<size_t>>(
      datamodel::lent_walk_result(local_features, datamodel::LentWalk::kBindingPlaces));
  if (!places) {
    auto found = std::make_shared<std::vector<size_t>>();
    const auto &entries = local_features.items();
    for (size_t i = 0; i < entries.size(); ++i)
      if (is_binding_function(entries[i].second->function)) found->push_back(i);
    datamodel::note_lent_walk(local_features, datamodel::LentWalk::kBindingPlaces, 0, found);
    places = std::move(found);
  }
  for (const size_t place : *places) {
    const std::string &name = local_features.items()[place].first;
    if (taken(name)) continue;
    datamodel::ExprPtr bound = registry::get_feature_param(name, "features", local_features);
    for (const auto &inner : bound->get_inner_exprs(&local_features))
      if (taken(inner->get_value_identifier())) {
        explicit_nodes.push_back(name);
        break;
      }
  }
  return explicit_nodes;
}

// Whether the set's last look at the functions its features call read
// every entry of its map as it reads now, under the request's registry: a
// look again would read nothing (the walk of the caller's planning looked
// just before).
bool functions_all_examined(const datamodel::LocalFeatures &set) {
  const auto &examined = set.examined_functions;
  return set.size() > 0 && examined.registry == &datamodel::get_local_function_registry() &&
         examined.generation == set.features.generation() && examined.covered == set.size();
}

// The store is asked for the names the set lacks only (it skips the
// others), and not at all when the set holds every name.
void load_missing_features(datamodel::LocalFeatures &set, const Names &names) {
  Names missing;
  for (const auto &n : names)
    if (!set.contains(n)) missing.push_back(n);
  if (!missing.empty()) set.load_features(missing);
}

shared::Value names_value(const Names &names) {
  shared::ValueList l;
  l.reserve(names.size());
  for (const auto &n : names) l.emplace_back(n);
  return shared::Value(std::move(l));
}

shared::Value deps_value(const datamodel::FeatureDependencyList &m) {
  shared::ValueMap out;
  out.reserve(m.size());
  for (const auto &[k, deps] : m) out.set(k, names_value(deps));
  return shared::Value(std::move(out));
}

// One host list per shared list, so the record stays as large as the
// distinct lists and not as the entries times their length.
shared::Value shared_deps_value(const SharedDependencyList &m) {
  std::unordered_map<const std::vector<std::string> *, shared::Value> lists;
  shared::ValueMap out;
  out.reserve(m.size());
  for (const auto &[k, deps] : m) {
    auto [it, fresh] = lists.try_emplace(deps.get());
    if (fresh) it->second = names_value(*deps);
    out.set(k, it->second);
  }
  return shared::Value(std::move(out));
}

shared::Value layer_names_value(const LayerNames &m) {
  shared::ValueMap out;
  for (const auto &[l, names] : m) out.set(std::to_string(l), names_value(names));
  return shared::Value(std::move(out));
}

// Sorted keys at every level except layer maps, which keep their numeric
// order (the record holds no other integer-keyed map).
shared::Value sorted_map(const shared::ValueMap &m) {
  std::vector<std::string> keys;
  for (const auto &[k, _] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  shared::ValueMap out;
  for (const auto &k : keys) {
    const shared::Value &v = *m.find(k);
    out.set(k, v.is_map() ? sorted_map(v.as_map()) : v);
  }
  return shared::Value(std::move(out));
}

// compute_recursive_dependencies_shared over the reached nodes by id: each
// explicit node with the explicit nodes it reaches through explicit ones,
// one list per distinct list of direct explicit dependencies, walked when
// first read. Nothing when some explicit node is not in the graph.
// `id_of(name)` answers a name's id in `all`, or nullptr.
template <typename IdOf>
std::optional<ExplicitClosure> closure_among_explicit(const dag::IndexedGraph &all, const Names &explicit_nodes,
                                                      IdOf id_of) {
  // Without edges every explicit node reaches nothing: one empty list
  // serves them all, as the walk would share it (one for every planning:
  // no list is changed once made).
  if (all.edgeless()) {
    for (const auto &n : explicit_nodes)
      if (!id_of(n)) return std::nullopt;
    static const SharedNames kNone = std::make_shared<const Names>();
    SharedDependencyList lists;
    for (const auto &n : explicit_nodes) lists.set(n, kNone);
    return ExplicitClosure(std::move(lists));
  }
  constexpr uint32_t kAbsent = static_cast<uint32_t>(-1);
  std::vector<uint32_t> position(all.size(), kAbsent);
  std::vector<uint32_t> entry_position;  // per entry of the list
  entry_position.reserve(explicit_nodes.size());
  dag::NodeIds node_at;  // graph id per position
  for (const auto &n : explicit_nodes) {
    const uint32_t *id = id_of(n);
    if (!id) return std::nullopt;
    if (position[*id] == kAbsent) {
      position[*id] = static_cast<uint32_t>(node_at.size());
      node_at.push_back(*id);
    }
    entry_position.push_back(position[*id]);
  }
  dag::IdLists within;
  within.start.reserve(node_at.size() + 1);
  for (size_t p = 0; p < node_at.size(); ++p) {
    for (uint32_t d : all.deps(node_at[p]))
      if (position[d] != kAbsent) within.ids.push_back(position[d]);
    within.close_list();
  }
  return ExplicitClosure::walked_when_read(std::make_shared<const Names>(explicit_nodes), std::move(entry_position),
                                          std::move(within));
}

// The graph's node ids in the order of their names (as std::string's `<`
// orders them; the names are distinct). Sorted on the eight bytes of each
// name from an offset, read as one number (a missing byte reads as zero),
// the runs of equal numbers again on the next eight: generated names that
// share a long head cost no text comparison. A run whose names all end
// within the bytes read so far (equal but for trailing zero bytes) is
// ordered by the names themselves.
dag::NodeIds ids_by_name(const dag::IndexedGraph &g) {
  struct Keyed {
    uint64_t key;
    uint32_t id;
  };
  auto key_at = [&g](uint32_t id, size_t offset) {
    const std::string &n = g.name(id);
    if constexpr (std::endian::native == std::endian::little)
      if (offset + 8 <= n.size()) {
        uint64_t word;
        std::memcpy(&word, n.data() + offset, 8);
        return __builtin_bswap64(word);
      }
    uint64_t key = 0;
    for (size_t b = offset; b < offset + 8; ++b) key = (key << 8) | (b < n.size() ? static_cast<unsigned char>(n[b]) : 0u);
    return key;
  };
  if (g.size() < 2) return dag::NodeIds(g.size(), 0);  // nothing to order
  std::vector<Keyed> keyed(g.size());
  for (uint32_t i = 0; i < keyed.size(); ++i) keyed[i] = {key_at(i, 0), i};
  struct Run {
    size_t begin, end, offset;
  };
  std::vector<Run> runs{{0, keyed.size(), 0}};
  while (!runs.empty()) {
    const Run r = runs.back();
    runs.pop_back();
    const auto first = keyed.begin() + static_cast<std::ptrdiff_t>(r.begin);
    const auto last = keyed.begin() + static_cast<std::ptrdiff_t>(r.end);
    std::sort(first, last, [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    for (size_t i = r.begin; i < r.end;) {
      size_t j = i + 1;
      while (j < r.end && keyed[j].key == keyed[i].key) ++j;
      if (j - i > 1) {
        const size_t next = r.offset + 8;
        size_t longest = 0;
        for (size_t k = i; k < j; ++k) longest = std::max(longest, g.name(keyed[k].id).size());
        if (longest <= next) {
          std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(i), keyed.begin() + static_cast<std::ptrdiff_t>(j),
                    [&g](const Keyed &a, const Keyed &b) { return g.name(a.id) < g.name(b.id); });
        } else {
          for (size_t k = i; k < j; ++k) keyed[k].key = key_at(keyed[k].id, next);
          runs.push_back({i, j, next});
        }
      }
      i = j;
    }
  }
  dag::NodeIds out;
  out.reserve(keyed.size());
  for (const Keyed &k : keyed) out.push_back(k.id);
  return out;
}

// Each key node's direct lists of `g`, by name, into `lists`.
void set_named_lists(const dag::IndexedGraph &g, datamodel::FeatureDependencyList &lists) {
  for (uint32_t k = 0; k < g.keys(); ++k) {
    Names names;
    names.reserve(g.deps(k).size());
    for (uint32_t d : g.deps(k)) names.push_back(g.name(d));
    lists.set(g.name(k), std::move(names));
  }
}

// The plan of an explicit graph by id whose final nodes are all keys: the
// layer bounds, the plan and its check, the audit (written when first read,
// from copies of what it reads, but in a debug request, which snapshots its
// entries as they are added) and the record's layer lists, the explicit
// nodes sorted by name once for all. `key_of(name)` answers a name's key,
// or nullptr; `names_holder`, when given, keeps the graph's names where
// they stand.
template <typename KeyOf>
void plan_by_id(ComputeFeaturesPerLayerOutput &out, dag::IndexedGraph &g, KeyOf key_of, Names explicit_nodes,
                const Names &final_nodes, const Names &isolated_features, std::shared_ptr<const void> names_holder,
                bool record_wanted, bool direct_lists_wanted) {
  bool explicit_lists_made = false;
  auto explicit_lists = [&]() -> const datamodel::FeatureDependencyList & {
    if (!explicit_lists_made) {
      set_named_lists(g, out.dependencies_direct_explicit_nodes);
      explicit_lists_made = true;
    }
    return out.dependencies_direct_explicit_nodes;
  };
  if (record_wanted && direct_lists_wanted) explicit_lists();
  // The marks are read only when some node is isolated.
  const bool any_isolated = !isolated_features.empty();
  std::vector<char> isolated(any_isolated ? g.size() : 0, 0);
  for (const auto &n : isolated_features)
    if (const uint32_t *k = key_of(n)) isolated[*k] = 1;
  dag::IndexedBounds ib = dag::compute_layer_bounds(g, isolated, any_isolated);
  std::vector<int64_t> max_final = ib.max_natural;
  for (const auto &f : final_nodes) max_final[*key_of(f)] = ib.final_layer;
  // The minimal layers by name for the record; the artificial lists by
  // name for a whole record, or for an audit written at once.
  const bool debug = shared::get_debug_mode();
  dag::LayerBounds b = dag::layer_bounds_by_name(g, ib, final_nodes, any_isolated, false, record_wanted,
                                                 (record_wanted && direct_lists_wanted) || debug);
  dag::NodeIds by_name = ids_by_name(g);
  dag::IndexedPlan indexed_plan = dag::create_indexed_layer_plan(by_name, ib.min_layer, max_final);
  // A graph without edges, nothing isolated, gets one layer that computes
  // every key and reports none: a plan that passes every check.
  dag::PlanVerdict verdict{true, {}};
  if (any_isolated || !g.edgeless() || !g.closed() || g.keys() == 0) {
    dag::NodeIds final_ids;
    final_ids.reserve(final_nodes.size());
    for (const auto &f : final_nodes) final_ids.push_back(*key_of(f));
    verdict = dag::validate_layer_plan(indexed_plan, g, any_isolated ? &ib.artificial : nullptr, final_nodes,
                                       final_ids);
  }
  raise_if_invalid(verdict);
  // Each layer's computed names, then its reported ones, for the record.
  if (record_wanted)
    for (const dag::IndexedPlanLayer &layer : indexed_plan) {
      Names &names = out.features_per_layer_with_report.emplace_hint(out.features_per_layer_with_report.end(),
                                                                      layer.layer, Names{})
                         ->second;
      names.reserve(layer.computed.size() + layer.reported.size());
      for (uint32_t id : layer.computed) names.push_back(g.name(id));
      for (uint32_t id : layer.reported) names.push_back(g.name(id));
    }
  // The writer reads neither per-layer list: made from the audit's layers
  // when a host reads the plan's entry.
  const bool layers_deferred = record_wanted && !direct_lists_wanted && !debug;
  // The keys' names once the audit holds them (the graph's own may go to it).
  const std::vector<const std::string *> *audit_names = nullptr;
  if (!debug) {
    auto audit = std::make_shared<dag::IndexedAudit>();
    // What follows reads the keys' names only, and the name order and the
    // layers only to make the two per-layer lists here: else the audit
    // takes them.
    audit->deps = g.release_deps();
    if (names_holder && g.closed()) {
      // Every name is a key's, kept where it stands by the holder.
      audit->names = g.release_names();
      audit->names_holder = std::move(names_holder);
    } else {
      audit->names.reserve(g.keys());
      if (names_holder) {
        for (uint32_t k = 0; k < g.keys(); ++k) audit->names.push_back(&g.name(k));
        audit->names_holder = std::move(names_holder);
      } else {
        auto copies = std::make_shared<std::deque<std::string>>();
        for (uint32_t k = 0; k < g.keys(); ++k) audit->names.push_back(&copies->emplace_back(g.name(k)));
        audit->names_holder = std::move(copies);
      }
    }
    audit_names = &audit->names;
    const bool lists_here = record_wanted && !layers_deferred;
    audit->keys_by_name = lists_here ? by_name : std::move(by_name);
    audit->min = lists_here ? ib.min_layer : std::move(ib.min_layer);
    audit->natural = std::move(ib.max_natural);
    audit->final = lists_here ? max_final : std::move(max_final);
    audit->final_nodes = final_nodes;
    audit->isolated_nodes = isolated_features;
    audit->any_isolated = !isolated_features.empty();
    if (audit->any_isolated) audit->artificial = std::move(ib.artificial);
    audit->is_valid = verdict.is_valid;
    audit->errors = verdict.errors;
    if (layers_deferred) out.layers_by_id = audit;
    out.audit = dag::deferred_audit_layers(std::move(audit));
  } else {
    const dag::LayerPlan plan = dag::plan_names(g, indexed_plan);
    out.audit = shared::Value(dag::return_audit_layers(
        explicit_lists(), final_nodes, isolated_features,
        dag::AuditLayers{&by_name, &ib.min_layer, &ib.max_natural, &max_final}, plan, verdict.is_valid, verdict.errors,
        &b.artificial_deps));
  }
  out.explicit_nodes = std::move(explicit_nodes);
  shared::add_output_data("ast_layering_audit", out.audit);
  // A planning made for its effects only ends with its audit.
  if (!record_wanted) return;
  if (!layers_deferred) {
    // Names in name order land in each layer's list already sorted.
    auto layers_of = [&](const std::vector<int64_t> &layer) {
      LayerNames names;
      for (uint32_t id : by_name) names[layer[id]].push_back(audit_names ? *(*audit_names)[id] : g.name(id));
      return names;
    };
    out.features_per_layer_max = layers_of(max_final);
    out.features_per_layer_min = layers_of(ib.min_layer);
  }
  out.layer_for_feature_min = std::move(b.min_layers);
  if (direct_lists_wanted) out.artificial_deps = std::move(b.artificial_deps);
}

}  // namespace

struct ExplicitClosure::State {
  std::once_flag walked;
  bool pending = false;  // the lists are walked from the fields below
  SharedDependencyList lists;
  std::shared_ptr<const Names> names;
  std::vector<uint32_t> position;
  dag::IdLists within;

  // Start lists by content (they stand in `within` during the walk).
  struct ListLess {
    bool operator()(std::span<const uint32_t> a, std::span<const uint32_t> b) const {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }
  };

  void walk() {
    constexpr uint32_t kAbsent = static_cast<uint32_t>(-1);
    std::vector<uint32_t> first_entry(within.size(), kAbsent);
    for (uint32_t i = 0; i < position.size(); ++i)
      if (first_entry[position[i]] == kAbsent) first_entry[position[i]] = i;
    // One walk per distinct start list: a walk reads nothing of its start
    // but the start's list.
    dag::ReachWalks walks(within);
    std::map<std::span<const uint32_t>, SharedNames, ListLess> walked_from;
    for (size_t i = 0; i < names->size(); ++i) {
      const std::span<const uint32_t> start = within[position[i]];
      SharedNames &reached = walked_from[start];
      if (!reached) {
        Names visited_order;
        walks.from(start, [&](uint32_t p) { visited_order.push_back((*names)[first_entry[p]]); });
        reached = std::make_shared<const Names>(std::move(visited_order));
      }
      lists.set((*names)[i], reached);
    }
    names = {};
    position = {};
    within = {};
  }
};

ExplicitClosure::ExplicitClosure(SharedDependencyList lists) : state_(std::make_shared<State>()) {
  state_->lists = std::move(lists);
}

ExplicitClosure &ExplicitClosure::operator=(SharedDependencyList lists) {
  *this = ExplicitClosure(std::move(lists));
  return *this;
}

ExplicitClosure ExplicitClosure::walked_when_read(std::shared_ptr<const Names> names, std::vector<uint32_t> position,
                                                  dag::IdLists within) {
  ExplicitClosure out;
  out.state_ = std::make_shared<State>();
  out.state_->pending = true;
  out.state_->names = std::move(names);
  out.state_->position = std::move(position);
  out.state_->within = std::move(within);
  return out;
}

const SharedDependencyList &ExplicitClosure::lists() const {
  static const SharedDependencyList kNone;
  if (!state_) return kNone;
  if (state_->pending) std::call_once(state_->walked, [state = state_.get()] { state->walk(); });
  return state_->lists;
}

void raise_if_invalid(const dag::PlanVerdict &verdict) {
  if (verdict.is_valid) return;
  std::string message = "Layering error: ";
  for (size_t i = 0; i < verdict.errors.size(); ++i) {
    if (i) message += '\n';
    message += verdict.errors[i];
  }
  throw shared::ApplicationException(codes::kLayeringError, message);
}

LayerNames node_positions_to_layers(const dag::LayerMap &node_positions) {
  LayerNames out;
  for (const auto &[name, layer] : node_positions) out[layer].push_back(name);
  for (auto &[_, names] : out) std::sort(names.begin(), names.end());
  return out;
}

LayerNames plan_to_layers_with_report(const dag::LayerPlan &plan) {
  LayerNames out;
  for (const auto &[l, e] : plan) {
    Names names = e.computed;
    names.insert(names.end(), e.reported.begin(), e.reported.end());
    out[l] = std::move(names);
  }
  return out;
}

namespace {

// Each key of the audit by its layer in `layer`, in name order.
LayerNames layers_of_audit(const dag::IndexedAudit &audit, const std::vector<int64_t> &layer) {
  LayerNames names;
  for (uint32_t id : audit.keys_by_name) names[layer[id]].push_back(*audit.names[id]);
  return names;
}

}  // namespace

LayerNames ComputeFeaturesPerLayerOutput::per_layer_min() const {
  return layers_by_id ? layers_of_audit(*layers_by_id, layers_by_id->min) : features_per_layer_min;
}

LayerNames ComputeFeaturesPerLayerOutput::per_layer_max() const {
  return layers_by_id ? layers_of_audit(*layers_by_id, layers_by_id->final) : features_per_layer_max;
}

shared::Value ComputeFeaturesPerLayerOutput::to_value() const {
  shared::ValueMap m;
  m.set("feature_names", names_value(feature_names));
  m.set("explicit_nodes", names_value(explicit_nodes));
  m.set("dependencies_recursive_explicit_nodes", shared_deps_value(dependencies_recursive_explicit_nodes));
  m.set("dependencies_direct_explicit_nodes", deps_value(dependencies_direct_explicit_nodes));
  m.set("dependencies_direct_all_nodes", deps_value(dependencies_direct_all_nodes));
  shared::ValueMap layers;
  layers.reserve(layer_for_feature_min.size());
  for (const auto &[k, l] : layer_for_feature_min) layers.set(k, shared::Value(l));
  m.set("layer_for_feature_min", shared::Value(std::move(layers)));
  m.set("features_per_layer_min", layer_names_value(per_layer_min()));
  m.set("features_per_layer_max", layer_names_value(per_layer_max()));
  m.set("features_per_layer_with_report", layer_names_value(features_per_layer_with_report));
  return shared::Value(std::move(m));
}

std::string ComputeFeaturesPerLayerOutput::to_json() const {
  // Sort every text-keyed map; the layer-keyed ones are already in numeric
  // order, which is the order the host's writer gives integer keys.
  shared::ValueMap m = to_value().as_map();
  shared::ValueMap sorted = sorted_map(m).as_map();
  for (const char *k : {"features_per_layer_min", "features_per_layer_max", "features_per_layer_with_report"})
    sorted.set(k, *m.find(k));
  return shared::to_json(shared::Value(std::move(sorted)), shared::JsonStyle::Indented);
}

KnownUpstream known_upstream_state(const datamodel::LocalFeatures &set, const Names &final_nodes) {
  KnownUpstream state;
  state.final_nodes = final_nodes;
  state.set_size = set.size();
  state.set_generation = set.features.generation();
  const auto &functions = datamodel::get_local_function_registry();
  state.functions = &functions;
  state.function_count = functions.functions().size();
  state.function_generation = functions.functions().generation();
  return state;
}

ComputeFeaturesPerLayerOutput compute_features_per_layer(const Names &final_nodes,
                                                         datamodel::LocalFeatures &local_features,
                                                         const Names &intermediary_nodes,
                                                         const Names &isolated_features,
                                                         const datamodel::FeatureDependencyList *additional_dependencies,
                                                         std::optional<bool> follow_feature_literals,
                                                         const KnownUpstream *known_upstream,
                                                         bool record_wanted, bool direct_lists_wanted,
                                                         PlanningTrace *trace) {
  if (trace) trace->usable = false;
  if (!follow_feature_literals.has_value())
    throw shared::ApplicationException(codes::kFollowFeatureLiteralsNotSet,
                                       "follow_feature_literals needs to be explicitely set to True or False.");
  if (final_nodes.empty()) throw shared::ApplicationException(codes::kNoFeaturesToDisplay, "No features to display.");
  // The walk and the lists below read each feature's direct dependencies
  // once (or once per SELECT, under the caller's scope).
  DependencyMemoScope kept_dependencies(local_features);
  // The dependency rules may record entries in the caller's extra map; work
  // on a copy so the caller's map is only read.
  datamodel::FeatureDependencyList additional = additional_dependencies ? *additional_dependencies
                                                                        : datamodel::FeatureDependencyList{};
  datamodel::FeatureDependencyList *extra = additional.empty() ? nullptr : &additional;

  load_missing_features(local_features, final_nodes);
  local_features.load_unnamed_features();
  // The set as the functions' look found it: what that look added would
  // want its unnamed dependencies loaded again.
  const std::pair<size_t, uint64_t> entries_looked_at{local_features.size(), local_features.features.generation()};
  if (!functions_all_examined(local_features)) local_features.load_functions_in_local_function_registry();

  // A walk the caller made over the same set, without extra dependencies
  // or feature literals, gives the same names.
  const KnownUpstream now = known_upstream_state(local_features, {});  // the set's state alone
  // What the functions' look left, told again before the features are
  // typed: unchanged, the two loads would find nothing more.
  const auto examined = [&local_features] {
    const auto &e = local_features.examined_functions;
    return std::tuple(e.registry, e.generation, e.covered);
  };
  const auto examined_then = examined();
  const bool reuse = known_upstream && !extra && !*follow_feature_literals &&
                     known_upstream->final_nodes == final_nodes && known_upstream->set_size == now.set_size &&
                     known_upstream->set_generation == now.set_generation &&
                     known_upstream->functions == now.functions && known_upstream->function_count == now.function_count &&
                     known_upstream->function_generation == now.function_generation;
  // The caller's names are read where they stand, and so are the walk's.
  UpstreamNames walked;
  if (!reuse) walked = get_upstream_dependency_views(final_nodes, local_features, extra, follow_feature_literals);
  const std::vector<const std::string *> &upstream = reuse ? known_upstream->names : walked.names;
  const std::shared_ptr<const void> &upstream_holder = reuse ? known_upstream->names_holder : walked.holder;
  const std::vector<uint32_t> &upstream_ids = reuse ? known_upstream->ids : walked.ids;

  // The walk loaded every name it found: the set's own entry is the one
  // the lookup answers. A name whose list the set's open scope made from
  // the record the set still holds under it reads that record without a
  // look-up.
  std::vector<const std::string *> sources;
  {
    const KeptDependencies lists = KeptDependencies::of(local_features);
    const bool by_id = lists && upstream_ids.size() == upstream.size() && upstream_holder == lists.names_holder();
    for (size_t i = 0; i < upstream.size(); ++i) {
      const std::string *n = upstream[i];
      if (const datamodel::Feature *held = by_id ? lists.held(upstream_ids[i], *follow_feature_literals) : nullptr) {
        if (is_source_function(held->function)) sources.push_back(n);
        continue;
      }
      datamodel::FeaturePtr f = local_features.get(*n);
      if (!f) f = registry::get_feature(*n, local_features);
      if (is_source_function(f->function)) sources.push_back(n);
    }
  }
  Names explicit_nodes = choose_explicit_nodes(final_nodes, sources, intermediary_nodes, isolated_features,
                                               local_features);

  // The explicit nodes go to the answer once the planning is done with them.
  ComputeFeaturesPerLayerOutput out;
  // Without extra dependencies the walk below reads the lists of the set's
  // open scope: the explicit nodes are told apart by their ids there, each
  // found once, and the walk starts from them.
  KeptDependencies scope = extra ? KeptDependencies() : KeptDependencies::of(local_features);
  dag::SpareVector<uint32_t> spare_explicit_scope_ids;
  std::vector<uint32_t> &explicit_scope_ids = *spare_explicit_scope_ids;  // per entry of the list
  std::vector<uint32_t> root_scope_ids;      // each explicit node once, in order
  // Per feature name after those of root_scope_ids (the explicit ones).
  std::vector<uint32_t> upstream_scope_ids;
  out.feature_names.reserve(explicit_nodes.size() + upstream.size());
  if (scope) {
    dag::SpareVector<char> spare_listed;
    std::vector<char> &listed = *spare_listed;  // by scope id
    auto mark = [&](uint32_t id) -> char & {
      if (listed.size() <= id) listed.resize(std::max<size_t>(scope.size(), id + 1), 0);
      return listed[id];
    };
    explicit_scope_ids.reserve(explicit_nodes.size());
    for (const auto &n : explicit_nodes) {
      const uint32_t id = scope.id(n);
      explicit_scope_ids.push_back(id);
      if (char &m = mark(id); !m) {
        m = 1;
        root_scope_ids.push_back(id);
        out.feature_names.push_back(n);
      }
    }
    // The upstream names are distinct: only those among the explicit
    // nodes are left out. A walk of this scope gave their ids.
    const bool ids_known = upstream_ids.size() == upstream.size() && upstream_holder == scope.names_holder();
    for (size_t i = 0; i < upstream.size(); ++i) {
      const uint32_t id = ids_known ? upstream_ids[i] : scope.id(*upstream[i]);
      if (mark(id)) continue;
      out.feature_names.push_back(*upstream[i]);
      upstream_scope_ids.push_back(id);
    }
  } else {
    // Views of the two lists, which stay as they are in this block.
    dag::NameSet seen(explicit_nodes.size());
    for (const auto &n : explicit_nodes)
      if (seen.insert(n)) out.feature_names.push_back(n);
    for (const std::string *n : upstream)
      if (!seen.contains(*n)) out.feature_names.push_back(*n);
  }

  if (scope && root_scope_ids.size() + upstream_scope_ids.size() == out.feature_names.size()) {
    // A name whose list the scope made from the record the set still
    // holds under it is held: only the others are looked up.
    Names missing;
    const std::string *name = out.feature_names.data();
    for (const std::vector<uint32_t> *ids : {&root_scope_ids, &upstream_scope_ids})
      for (const uint32_t id : *ids) {
        if (!scope.held(id, false) && !local_features.contains(*name)) missing.push_back(*name);
        ++name;
      }
    if (!missing.empty()) local_features.load_features(missing);
  } else {
    load_missing_features(local_features, out.feature_names);
  }
  // The loads again only when the set changed since they were made (the
  // walk above may have loaded names): same entries of the same map, the
  // same functions registered and the same look at them.
  const KnownUpstream loaded = known_upstream_state(local_features, {});
  if (entries_looked_at != std::pair(now.set_size, now.set_generation) || loaded.set_size != now.set_size ||
      loaded.set_generation != now.set_generation || loaded.functions != now.functions ||
      loaded.function_count != now.function_count || loaded.function_generation != now.function_generation ||
      examined() != examined_then) {
    local_features.load_unnamed_features();
    local_features.load_functions_in_local_function_registry();
  }
  local_features.infer_attributes(out.feature_names, *follow_feature_literals);

  // Direct dependencies of everything reached from the explicit nodes,
  // each name once, in the order first reached (the explicit nodes first,
  // in their order).
  // Each name gets its id when first met, which is its place in the
  // worklist and in the map: the graph of every node reached is made from
  // the walk, by id, for the steps below.
  dag::IdLists reached_ids;
  // Views of the names: those of the explicit nodes, then (when the lists
  // are not the scope's) of the lists already in the map, which only grows
  // here (each list stays where it is when the map grows). The ids are the
  // graph's below: the explicit nodes are found here, by the one index
  // made over them, as long as their list is not appended to.
  // A walk over the scope's ids puts only the explicit nodes here.
  // The walk over the scope's ids starts from the ids found above, when
  // the scope is still the one they were found in.
  KeptDependencies kept = extra ? KeptDependencies() : KeptDependencies::of(local_features);
  const bool walk_by_scope = kept && scope && kept.names_holder() == scope.names_holder();
  dag::NameSet met(walk_by_scope ? 0 : explicit_nodes.size() + local_features.size());
  bool roots_held = true;
  std::vector<const std::string *> scope_names;  // the graph's names, when not in the map
  std::vector<uint32_t> walked_scope_ids;        // the walk's nodes by scope id, when by scope
  // By scope id, the node's id in the graph below (its place in the walk),
  // when the walk is by scope.
  constexpr uint32_t kUnmet = static_cast<uint32_t>(-1);
  dag::SpareVector<uint32_t> spare_here;
  std::vector<uint32_t> &here = *spare_here;
  {
    std::vector<std::string_view> worklist;
    if (!walk_by_scope) {
      worklist.reserve(explicit_nodes.size());
      for (const auto &n : explicit_nodes)
        if (met.insert(n)) worklist.push_back(n);
    }
    Names computed;
    if (walk_by_scope) {
      // The same walk over the ids of the set's open scope: a name's place
      // here is found from its scope id, without hashing it again.
      std::vector<uint32_t> scope_ids = std::move(root_scope_ids);
      auto place = [&](uint32_t scope_id) -> uint32_t & {
        if (here.size() <= scope_id) here.resize(std::max<size_t>(kept.size(), scope_id + 1), kUnmet);
        return here[scope_id];
      };
      for (uint32_t i = 0; i < scope_ids.size(); ++i) place(scope_ids[i]) = i;
      for (size_t i = 0; i < scope_ids.size(); ++i) {
        const KeptDependencies::List deps = kept.list(scope_ids[i], false);
        // An answer without these lists holds no copy of them: the graph
        // reads the scope's names, which stay where they are while it lives.
        if (record_wanted && direct_lists_wanted) {
          Names names;
          names.reserve(deps.ids.size());
          for (uint32_t d : deps.ids) names.push_back(kept.name(d));
          out.dependencies_direct_all_nodes.set(kept.name(scope_ids[i]), std::move(names));
        } else {
          scope_names.push_back(&kept.name(scope_ids[i]));
        }
        for (uint32_t d : deps.ids) {
          uint32_t &at = place(d);
          if (at == kUnmet) {
            at = static_cast<uint32_t>(scope_ids.size());
            scope_ids.push_back(d);
          }
          reached_ids.ids.push_back(at);
        }
        reached_ids.close_list();
      }
      walked_scope_ids = std::move(scope_ids);
    }
    for (size_t i = 0; !walk_by_scope && i < worklist.size(); ++i) {
      const std::string name(worklist[i]);
      if (extra) computed = compute_direct_dependencies(name, local_features, extra, false);
      const Names &deps = extra ? computed : direct_dependencies_kept(name, local_features, false, computed);
      // A name first met here is not in the map yet: it goes at its end.
      out.dependencies_direct_all_nodes.set(name, deps);
      const Names &held = out.dependencies_direct_all_nodes.entries().back().second;
      for (const auto &d : held) {
        const auto [id, fresh] = met.insert_id(d);
        if (fresh) worklist.push_back(d);
        reached_ids.ids.push_back(id);
      }
      reached_ids.close_list();
    }
  }
  // The holder of the graph's names when they stand in the scope's table.
  std::shared_ptr<const void> names_holder;
  const dag::IndexedGraph all = [&] {
    if (!scope_names.empty()) {
      names_holder = KeptDependencies::of(local_features).names_holder();
      return dag::IndexedGraph(std::move(scope_names), std::move(reached_ids));
    }
    std::vector<const std::string *> names;
    names.reserve(reached_ids.size());
    for (const auto &[k, _] : out.dependencies_direct_all_nodes) names.push_back(&k);
    return dag::IndexedGraph(std::move(names), std::move(reached_ids));
  }();
  // The lists by name, from the graph when the walk kept none.
  auto direct_all_nodes = [&]() -> const datamodel::FeatureDependencyList & {
    if (out.dependencies_direct_all_nodes.empty())
      for (uint32_t k = 0; k < all.keys(); ++k) {
        Names names;
        names.reserve(all.deps(k).size());
        for (uint32_t d : all.deps(k)) names.push_back(all.name(d));
        out.dependencies_direct_all_nodes.set(all.name(k), std::move(names));
      }
    return out.dependencies_direct_all_nodes;
  };
  // A node the walk by scope met has its place by its scope id; any
  // other name is none of the graph's.
  auto id_of = [&](std::string_view n) -> const uint32_t * {
    if (walk_by_scope) {
      const uint32_t *s = kept.find(n);
      return s && *s < here.size() && here[*s] != kUnmet ? &here[*s] : nullptr;
    }
    if (roots_held)
      if (const uint32_t *id = met.id_of(n)) return id;
    return all.find(n);
  };
  // The graph id of the explicit node at entry i of the list.
  auto explicit_id = [&](size_t i) -> const uint32_t * {
    if (walk_by_scope && i < explicit_scope_ids.size()) {
      const uint32_t s = explicit_scope_ids[i];
      return s < here.size() && here[s] != kUnmet ? &here[s] : nullptr;
    }
    return id_of(explicit_nodes[i]);
  };
  // The closure among the explicit nodes, from the lists just made.
  auto closure = [&] {
    if (auto by_id = closure_among_explicit(all, explicit_nodes, id_of)) return std::move(*by_id);
    return ExplicitClosure(
        compute_recursive_dependencies_shared(explicit_nodes, local_features, extra, false, &direct_all_nodes())
            .dependencies_recursive);
  };
  if (record_wanted) out.dependencies_recursive_explicit_nodes = closure();
  dag::SpareVector<char> spare_is_explicit;
  std::vector<char> &is_explicit = *spare_is_explicit;
  is_explicit.assign(all.size(), 0);
  for (size_t i = 0; i < explicit_nodes.size(); ++i)
    if (const uint32_t *id = explicit_id(i)) is_explicit[*id] = 1;

  // Long chains of nodes written in place get a column every so many
  // levels; chains past the bound are refused (see inline_depth.h).
  dag::DependencyDepths depths = dag::dependency_depths(all, is_explicit);
  if (depths.longest > dag::kMaxDependencyDepth)
    throw shared::UserException(
        codes::kDependencyChainTooDeep,
        "Feature " + depths.deepest + " depends on a chain of " + std::to_string(depths.longest - 1) +
            " features; a chain of dependencies may hold at most " + std::to_string(dag::kMaxDependencyDepth) +
            " features",
        datamodel::locations_value(datamodel::feature_name_to_location(depths.deepest, local_features)),
        shared::Value(shared::ValueMap{{"feature_name", shared::Value(depths.deepest)}}));
  if (!depths.cuts.empty()) {
    std::unordered_set<std::string> explicit_set(explicit_nodes.begin(), explicit_nodes.end());
    roots_held = false;  // the list grows: the views of its names go
    for (const auto &n : depths.cuts)
      if (explicit_set.insert(n).second) {
        explicit_nodes.push_back(n);
        if (const uint32_t *id = all.find(n)) is_explicit[*id] = 1;
      }
    if (record_wanted) out.dependencies_recursive_explicit_nodes = closure();
  }

  // The explicit nodes with the explicit nodes they reach through the
  // others: once each, in order, each with an id of its own.
  constexpr uint32_t kAbsent = static_cast<uint32_t>(-1);
  dag::SpareVector<uint32_t> spare_explicit_ids, spare_explicit_id_of;
  dag::NodeIds &explicit_ids = *spare_explicit_ids;
  std::vector<uint32_t> &explicit_id_of = *spare_explicit_id_of;
  explicit_id_of.assign(all.size(), kAbsent);
  std::vector<const std::string *> absent_explicit;  // not reached: no list
  {
    dag::NameSet seen;  // its table made for the first absent node, if any
    for (size_t i = 0; i < explicit_nodes.size(); ++i) {
      const std::string &n = explicit_nodes[i];
      const uint32_t *id = explicit_id(i);
      if (!id) {
        if (seen.insert(n)) absent_explicit.push_back(&n);
        continue;
      }
      if (explicit_id_of[*id] != kAbsent) continue;  // a repeat
      explicit_id_of[*id] = static_cast<uint32_t>(explicit_ids.size());
      explicit_ids.push_back(*id);
    }
  }
  // Every explicit node is a root of the walk above, so each has an id;
  // should one not, the lists are made by name.
  const bool graph_by_id = absent_explicit.empty();
  dag::IdLists reached;
  if (graph_by_id) reached = dag::reach_through_intermediaries(all, is_explicit, explicit_ids);
  else
    out.dependencies_direct_explicit_nodes =
        dag::filter_dag_preserve_dependencies(direct_all_nodes(), explicit_nodes);
  // The same lists by name, from the explicit graph below: made for the
  // record, or for the steps that read them by name (a plan made by name,
  // an audit written at once).
  std::optional<dag::IndexedGraph> explicit_graph;
  bool explicit_lists_made = !graph_by_id;
  auto explicit_lists = [&]() -> const datamodel::FeatureDependencyList & {
    if (!explicit_lists_made) {
      const dag::IndexedGraph &g = *explicit_graph;
      set_named_lists(g, out.dependencies_direct_explicit_nodes);
      explicit_lists_made = true;
    }
    return out.dependencies_direct_explicit_nodes;
  };

  // With every final node among the explicit ones, the plan and the layer
  // lists are made by id (see plan_by_id).
  if (graph_by_id) {
    // The explicit graph by id: its keys are the explicit nodes in order.
    std::vector<const std::string *> keys;
    keys.reserve(explicit_ids.size());
    for (uint32_t id : explicit_ids) keys.push_back(&all.name(id));
    for (uint32_t &d : reached.ids) d = explicit_id_of[d];
    explicit_graph.emplace(std::move(keys), std::move(reached));
    auto key_of = [&](std::string_view n) -> const uint32_t * {
      const uint32_t *id = id_of(n);
      return id && explicit_id_of[*id] != kAbsent ? &explicit_id_of[*id] : nullptr;
    };
    const bool finals_explicit =
        std::all_of(final_nodes.begin(), final_nodes.end(), [&](const std::string &f) { return key_of(f) != nullptr; });
    if (finals_explicit) {
      if (trace && !extra && !*follow_feature_literals && !walked_scope_ids.empty() && depths.cuts.empty() &&
          !depths.cyclic && depths.longest < dag::kMaxDependencyDepth) {
        const dag::IndexedGraph &g = *explicit_graph;
        trace->upstream_from_caller = reuse;
        trace->names_holder = reuse ? known_upstream->names_holder : walked.holder;
        if (!reuse) trace->upstream = std::move(walked.names);
        trace->sources = std::move(sources);
        // The explicit nodes are the walk's first nodes, in order.
        trace->walked = std::move(walked_scope_ids);
        trace->keys = g.keys();
        trace->reached = {};
        trace->within = {};
        trace->reached.start.reserve(g.keys() + 1);
        trace->within.start.reserve(g.keys() + 1);
        trace->read_nothing.assign(g.keys(), 0);
        for (uint32_t k = 0; k < g.keys(); ++k) {
          const std::span<const uint32_t> reached_k = g.deps(k);
          trace->reached.ids.insert(trace->reached.ids.end(), reached_k.begin(), reached_k.end());
          trace->reached.close_list();
          trace->read_nothing[k] = all.deps(explicit_ids[k]).empty();
          for (uint32_t d : all.deps(explicit_ids[k]))
            if (explicit_id_of[d] != kAbsent) trace->within.ids.push_back(explicit_id_of[d]);
          trace->within.close_list();
        }
        trace->usable = explicit_ids.size() == g.keys() && trace->walked.size() >= g.keys();
        for (uint32_t k = 0; trace->usable && k < g.keys(); ++k) trace->usable = explicit_ids[k] == k;
      }
      plan_by_id(out, *explicit_graph, key_of, std::move(explicit_nodes), final_nodes, isolated_features,
                 std::move(names_holder), record_wanted, direct_lists_wanted);
      return out;
    }
  }

  // Else the plan is made by name: from the bounds by id when the explicit
  // graph is by id.
  dag::LayerBounds b;
  if (explicit_graph) {
    std::vector<char> isolated(explicit_graph->size(), 0);
    for (const auto &n : isolated_features)
      if (const uint32_t *id = id_of(n); id && explicit_id_of[*id] != kAbsent) isolated[explicit_id_of[*id]] = 1;
    const bool any_isolated = !isolated_features.empty();
    const dag::IndexedBounds ib = dag::compute_layer_bounds(*explicit_graph, isolated, any_isolated);
    b = dag::layer_bounds_by_name(*explicit_graph, ib, final_nodes, any_isolated, true, true, true);
    explicit_lists();
    explicit_graph.reset();
  } else {
    b = dag::compute_layer_bounds(explicit_lists(), final_nodes, isolated_features);
  }
  dag::LayerPlan plan = dag::create_layer_plan(b.min_layers, b.max_layers_natural, b.max_layers_final);
  dag::PlanVerdict verdict = dag::validate_layer_plan(plan, explicit_lists(), final_nodes, &b.artificial_deps);
  raise_if_invalid(verdict);
  out.audit = shared::Value(dag::return_audit_layers(explicit_lists(), final_nodes, isolated_features, b.min_layers,
                                                     b.max_layers_natural, b.max_layers_final, plan, verdict.is_valid,
                                                     verdict.errors, &b.artificial_deps));
  out.explicit_nodes = std::move(explicit_nodes);
  shared::add_output_data("ast_layering_audit", out.audit);
  // A planning made for its effects only ends with its audit.
  if (!record_wanted) return out;
  out.features_per_layer_max = node_positions_to_layers(b.max_layers_final);
  out.features_per_layer_min = node_positions_to_layers(b.min_layers);
  out.features_per_layer_with_report = plan_to_layers_with_report(plan);
  out.layer_for_feature_min = std::move(b.min_layers);
  out.artificial_deps = std::move(b.artificial_deps);
  return out;
}

std::optional<ComputeFeaturesPerLayerOutput> compute_features_per_layer_from_trace(
    const Names &final_nodes, datamodel::LocalFeatures &local_features, const Names &intermediary_nodes,
    const Names &isolated_features, const PlanningTrace &trace, const std::vector<TracedRelink> &relinked,
    const std::function<bool()> &still_traced, bool record_wanted, bool direct_lists_wanted) {
  if (!trace.usable || final_nodes.empty() || trace.walked.size() < trace.keys) return std::nullopt;
  DependencyMemoScope kept_dependencies(local_features);
  load_missing_features(local_features, final_nodes);
  local_features.load_unnamed_features();
  local_features.load_functions_in_local_function_registry();

  // The traced sources but the relinked features, in the walk's order: the
  // upstream names are the traced ones, with the node the relinked ones now
  // read, which is no source.
  dag::NameSet relinked_names(relinked.size());
  for (const auto &r : relinked) relinked_names.insert(r.name);
  std::vector<const std::string *> sources;
  sources.reserve(trace.sources.size());
  for (const std::string *n : trace.sources)
    if (!relinked_names.contains(*n)) sources.push_back(n);
  Names explicit_nodes = choose_explicit_nodes(final_nodes, sources, intermediary_nodes, isolated_features,
                                               local_features);
  // The same keys as the traced ones, and each relinked key's node a key.
  KeptDependencies kept = KeptDependencies::of(local_features);
  const size_t n = trace.keys;
  if (!kept || explicit_nodes.size() != n) return std::nullopt;
  dag::NameSet key_ids(n);
  for (const auto &k : explicit_nodes)
    if (!key_ids.insert_id(k).second) return std::nullopt;
  std::vector<uint32_t> key_of_traced(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t *id = key_ids.id_of(kept.name(trace.walked[i]));
    if (!id) return std::nullopt;
    key_of_traced[i] = *id;
  }
  for (const auto &r : relinked)
    if (key_ids.contains(r.name) && !key_ids.contains(r.on)) return std::nullopt;

  ComputeFeaturesPerLayerOutput out;
  // The upstream names among the keys are left out (the node the relinked
  // features read is a key).
  out.feature_names.reserve(n + trace.upstream.size());
  out.feature_names = explicit_nodes;
  for (const std::string *u : trace.upstream)
    if (!key_ids.contains(*u)) out.feature_names.push_back(*u);
  load_missing_features(local_features, out.feature_names);
  local_features.load_unnamed_features();
  local_features.load_functions_in_local_function_registry();
  local_features.infer_attributes(out.feature_names, false);
  if (!still_traced()) return std::nullopt;

  // The traced lists on the keys' new ids; a relinked key reads its node,
  // directly and through nothing else.
  // The relinked keys' node, by key.
  constexpr uint32_t kNotRelinked = static_cast<uint32_t>(-1);
  std::vector<uint32_t> relinked_on(n, kNotRelinked);
  for (const auto &r : relinked)
    if (const uint32_t *k = key_ids.id_of(r.name)) relinked_on[*k] = *key_ids.id_of(r.on);
  // The traced entry of each key.
  std::vector<uint32_t> traced_of(n);
  for (size_t i = 0; i < n; ++i) traced_of[key_of_traced[i]] = static_cast<uint32_t>(i);
  dag::IdLists reached;
  reached.start.reserve(n + 1);
  reached.ids.reserve(trace.reached.ids.size() + relinked.size());
  for (size_t k = 0; k < n; ++k) {
    if (relinked_on[k] != kNotRelinked) reached.ids.push_back(relinked_on[k]);
    else
      for (uint32_t d : trace.reached[traced_of[k]]) reached.ids.push_back(key_of_traced[d]);
    reached.close_list();
  }
  // The keys' names, read by the graph and by the closure.
  auto names = std::make_shared<const Names>(explicit_nodes);
  if (record_wanted) {
    dag::IdLists within;
    within.start.reserve(n + 1);
    within.ids.reserve(trace.within.ids.size() + relinked.size());
    for (size_t k = 0; k < n; ++k) {
      if (relinked_on[k] != kNotRelinked) within.ids.push_back(relinked_on[k]);
      else
        for (uint32_t d : trace.within[traced_of[k]]) within.ids.push_back(key_of_traced[d]);
      within.close_list();
    }
    std::vector<uint32_t> position(n);
    for (uint32_t i = 0; i < n; ++i) position[i] = i;
    out.dependencies_recursive_explicit_nodes =
        ExplicitClosure::walked_when_read(names, std::move(position), std::move(within));
  }
  std::vector<const std::string *> keys;
  keys.reserve(n);
  for (const auto &k : *names) keys.push_back(&k);
  dag::IndexedGraph g(std::move(keys), std::move(reached));
  plan_by_id(out, g, [&key_ids](std::string_view name) { return key_ids.id_of(name); }, std::move(explicit_nodes),
             final_nodes, isolated_features, std::move(names), record_wanted, direct_lists_wanted);
  return out;
}

}  // namespace tarnwick::translator
