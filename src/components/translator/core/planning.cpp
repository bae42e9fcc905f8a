// The set's planning operations and their registration on the hub.
#include "components/translator/core/planning.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "components/registry/features.h"
#include "components/translator/antlr/local_function_registry.h"
#include "components/translator/dag/graph.h"
#include "components/translator/dag/plan_memo.h"
#include "components/translator/dependencies.h"
#include "components/translator/query/intermediary.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "shared/text_helpers.h"

namespace tarnwick::translator {

namespace {

using Names = std::vector<std::string>;
using datamodel::LocalFeatures;

bool binds_for_query(std::string_view f) {
  // Most functions are told apart by their first letter.
  if (f.empty() || (f[0] != 'B' && f[0] != 'E')) return false;
  return f == "BIND_SQL" || f == "BIND_SQL_OR" || f == "BIND_VALUES" || f == "BIND_COLUMNS" ||
         f == "EXTERNAL_WITH_BINDINGS";
}

// The places of the set's features that bind for a query, in its order: a
// map lent by the request's base has them found once for every set
// reading it.
std::shared_ptr<const std::vector<size_t>> query_binding_places(const LocalFeatures &set) {
  if (auto known = std::static_pointer_cast<const std::vector<size_t>>(
          datamodel::lent_walk_result(set, datamodel::LentWalk::kQueryBindingPlaces)))
    return known;
  auto places = std::make_shared<std::vector<size_t>>();
  const auto &entries = set.items();
  for (size_t i = 0; i < entries.size(); ++i)
    if (binds_for_query(entries[i].second->function)) places->push_back(i);
  datamodel::note_lent_walk(set, datamodel::LentWalk::kQueryBindingPlaces, 0, places);
  return places;
}

datamodel::FeatureDependencyList dependency_list_from(const shared::Value *v) {
  datamodel::FeatureDependencyList out;
  if (!v || v->is_null()) return out;
  if (!v->is_map()) throw shared::TypeError("additional_dependencies must be a mapping or None, not " + shared::py_repr(*v));
  for (const auto &[k, deps] : v->as_map()) {
    if (!deps.is_list()) throw shared::TypeError("additional_dependencies[" + shared::py_repr_str(k) + "] must be a list");
    Names names;
    for (const auto &d : deps.as_list()) {
      const std::string *s = d.string_like();
      if (!s) throw shared::TypeError("additional_dependencies lists must hold strings, not " + shared::py_repr(d));
      names.push_back(*s);
    }
    out.set(k, std::move(names));
  }
  return out;
}

std::optional<bool> flag_from(const shared::Value *v) {
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_bool()) throw shared::TypeError("follow_feature_literals must be a boolean or None, not " + shared::py_repr(*v));
  return v->as_bool();
}

thread_local bool derive_from_chain_trace = true;
thread_local size_t plannings_from_trace = 0;

// ---- the writer's planning, from the one before it ----
//
// Between the rewrite chain's planning of a SELECT and the writer's, the
// table rewrite turns the features a lone binding binds from INPUT
// features into EXTRACT_FROM_TABLE features that read the binding. The
// chain's planning leaves a trace of its walks (the upstream names, the
// explicit nodes and their lists); the writer's starts from it when every
// feature those walks read still reads as it did then (the scope's lists
// of them were not made again), but for such features, and the rules over
// the whole set collect the same intermediary and isolated names. The
// lists the chain's planning kept are then the writer's (the binding was
// kept for the names it binds, and reads nothing), and so are the explicit
// nodes, in the order the relinked features, no longer sources, now take
// among them; the plan is made by id from the traced lists, each relinked
// feature reading the binding alone.

// A trace and the set's state it was made on.
struct ChainTrace {
  std::weak_ptr<const shared::HostObject> owner;
  const LocalFeatures *set = nullptr;
  PlanningTrace trace;
  Names final_nodes, intermediary_nodes, isolated_features, options;
  // A digest of what the rules collected before the set's own lists were
  // merged in.
  std::pair<uint64_t, uint64_t> collected;
  std::optional<shared::LanguageEnum> language;
  KnownUpstream state;
  uint64_t lists_made = 0;  // the thread's count of lists made, at the end
};

// Two independent 64-bit lanes over the names of both lists, each list's
// length after it.
template <typename List>
std::pair<uint64_t, uint64_t> names_digest(const List &first, const List &second) {
  uint64_t a = 0x9E3779B97F4A7C15ULL, b = 0xC2B2AE3D27D4EB4FULL;
  auto word = [&](uint64_t x) {
    a = (a ^ x) * 0x100000001B3ULL;
    a ^= a >> 29;
    b += x * 0x9E3779B97F4A7C15ULL;
    b = ((b << 31) | (b >> 33)) * 0xBF58476D1CE4E5B9ULL;
  };
  for (const List *list : {&first, &second}) {
    for (const auto &n : *list) {
      shared::for_each_text_word(n, word);
      word(n.size());
    }
    word(list->size());
  }
  return {a, b};
}

std::optional<ChainTrace> &chain_trace() {
  thread_local std::optional<ChainTrace> trace;
  return trace;
}

bool is_bind_function(std::string_view f) {
  if (f.empty() || f[0] != 'B') return false;
  return f == "BIND_SQL" || f == "BIND_SQL_OR" || f == "BIND_VALUES" || f == "BIND_COLUMNS";
}

// Features that read the rows of a query or a table, bindings included.
bool reads_rows(std::string_view f) {
  if (is_bind_function(f)) return true;
  if (f.empty() || f[0] != 'E') return false;
  return f == "EXTERNAL_SQL_EXTRACT" || f == "EXTERNAL_VIEW_EXTRACT" || f == "EXTERNAL_SQL_QUERY" ||
         f == "EXTERNAL_VIEW_QUERY" || f == "EXTERNAL_WITH_BINDINGS";
}

// The set's lone binding when it is the only feature that reads rows and no
// TRANSFORM_L feature is held (whose typing prepares fields anew); else
// nullptr.
const std::string *lone_binding(const LocalFeatures &set) {
  const std::string *binding = nullptr;
  for (const auto &[name, f] : set.items()) {
    if (!f || f->function == "TRANSFORM_L") return nullptr;
    if (!reads_rows(f->function)) continue;
    if (binding || !is_bind_function(f->function)) return nullptr;
    binding = &name;
  }
  return binding;
}

void keep_chain_trace(LocalFeatures &set, PlanningTrace trace, std::pair<uint64_t, uint64_t> collected) {
  chain_trace().reset();
  std::shared_ptr<const shared::HostObject> owner = set.weak_from_this().lock();
  if (!owner || !trace.usable || !KeptDependencies::of(set) || !lone_binding(set)) return;
  chain_trace() = ChainTrace{owner,
                             &set,
                             std::move(trace),
                             set.final_nodes,
                             set.intermediary_nodes,
                             set.isolated_features,
                             set.options,
                             collected,
                             set.get_language(),
                             known_upstream_state(set, {}),
                             KeptDependencies::lists_made_so_far()};
}

// The features the table rewrite relinked since the trace, each with the
// binding it now reads; nothing when a feature the traced walks read
// reads otherwise in any other way.
std::optional<std::vector<TracedRelink>> relinked_since(const ChainTrace &kept, const LocalFeatures &set,
                                                        const std::string &binding) {
  KeptDependencies lists = KeptDependencies::of(set);
  if (!lists) return std::nullopt;
  const uint32_t binding_id = lists.id(binding);
  std::vector<TracedRelink> relinked;
  // A relinked feature is an explicit node that read nothing.
  for (size_t i = 0; i < kept.trace.walked.size(); ++i) {
    const uint32_t id = kept.trace.walked[i];
    const KeptDependencies::List deps = lists.list(id, false);
    if (deps.made_at <= kept.lists_made) continue;
    const std::string &name = lists.name(id);
    const datamodel::FeaturePtr f = set.get(name);
    if (i >= kept.trace.keys || !kept.trace.read_nothing[i] || !f || f->function != "EXTRACT_FROM_TABLE" ||
        deps.ids.size() != 1 || deps.ids[0] != binding_id)
      return std::nullopt;
    relinked.push_back({name, binding});
  }
  return relinked;
}

// The writer's plan from the chain's trace, or nothing.
std::shared_ptr<const ComputeFeaturesPerLayerOutput> writer_plan_from_trace(LocalFeatures &set, PlanUse use) {
  std::optional<ChainTrace> found = std::move(chain_trace());
  chain_trace().reset();
  if (!found || found->set != &set || found->owner.lock().get() != &set) return nullptr;
  const ChainTrace &kept = *found;
  const KnownUpstream now = known_upstream_state(set, {});
  if (set.final_nodes != kept.final_nodes || set.intermediary_nodes != kept.intermediary_nodes ||
      set.isolated_features != kept.isolated_features || set.options != kept.options ||
      set.get_language() != kept.language || now.set_size != kept.state.set_size ||
      now.functions != kept.state.functions || now.function_count != kept.state.function_count ||
      now.function_generation != kept.state.function_generation)
    return nullptr;
  const std::string *binding = lone_binding(set);
  if (!binding) return nullptr;
  const std::string binding_name = *binding;
  Names scratch;
  if (!direct_dependencies_kept(binding_name, set, false, scratch).empty()) return nullptr;
  std::optional<std::vector<TracedRelink>> relinked = relinked_since(kept, set, binding_name);
  if (!relinked) return nullptr;
  {
    const query::CollectedNameViews collected = query::collect_intermediary_and_isolated_names(set, set.options);
    if (names_digest(collected.intermediary, collected.isolated) != kept.collected) return nullptr;
  }
  auto still_traced = [&] {
    const std::string *again_binding = lone_binding(set);
    if (!again_binding || *again_binding != binding_name) return false;
    auto again = relinked_since(kept, set, binding_name);
    if (!again || again->size() != relinked->size()) return false;
    for (size_t i = 0; i < again->size(); ++i)
      if ((*again)[i].name != (*relinked)[i].name) return false;
    return true;
  };
  std::optional<ComputeFeaturesPerLayerOutput> plan = compute_features_per_layer_from_trace(
      set.final_nodes, set, set.intermediary_nodes, set.isolated_features, kept.trace, *relinked, still_traced,
      use != PlanUse::kEffects, use == PlanUse::kWhole);
  if (!plan) return nullptr;
  ++plannings_from_trace;
  return std::make_shared<const ComputeFeaturesPerLayerOutput>(std::move(*plan));
}

}  // namespace

ComputeFeaturesPerLayerOutput compute_features_per_layer_of(LocalFeatures &set,
                                                            const datamodel::FeatureDependencyList *additional,
                                                            std::optional<bool> follow_feature_literals,
                                                            bool record_wanted, bool direct_lists_wanted) {
  // A fresh planning call looks at every function name once more (features
  // may have been replaced in place since the last one).
  set.examined_functions = {};
  return compute_features_per_layer(set.final_nodes, set, {}, {}, additional, follow_feature_literals, nullptr,
                                    record_wanted, direct_lists_wanted);
}

void set_writer_planning_from_trace(bool on) {
  derive_from_chain_trace = on;
  if (!on) chain_trace().reset();
}

size_t writer_plannings_from_trace() { return plannings_from_trace; }

ComputeFeaturesPerLayerOutput prepare_query(LocalFeatures &set) { return *prepare_query_shared(set); }

std::shared_ptr<const ComputeFeaturesPerLayerOutput> prepare_query_shared(LocalFeatures &set, PlanUse use) {
  // The upstream walk below and the planning read the same lists.
  DependencyMemoScope kept_dependencies(set);
  struct Done {
    const LocalFeatures &set;
    ~Done() { DependencyMemoScope::planning_done(set); }
  } done{set};
  const bool whole = use == PlanUse::kWhole;
  if (auto kept = dag::kept_plan(set, dag::KeptAs::kPrepared, whole)) {
    shared::add_output_data("ast_layering_audit", kept->audit);
    return kept;
  }
  set.examined_functions = {};
  const bool last = DependencyMemoScope::last_planning(set);
  if (last && derive_from_chain_trace)
    if (auto derived = writer_plan_from_trace(set, use)) return derived;
  auto [computed_inter, computed_iso] = query::compute_intermediary_and_isolated_features(set, set.options);
  // A planning the writer's follows leaves its trace (see above), with a
  // digest of what the rules collected.
  const bool tracing = !last && derive_from_chain_trace;
  const std::pair<uint64_t, uint64_t> collected =
      tracing ? names_digest(computed_inter, computed_iso) : std::pair<uint64_t, uint64_t>{};
  // Names that rewrites appended to the set's lists stay.
  auto merge = [](Names computed, const Names &held) {
    if (held.empty()) return computed;
    // Views of both lists, read before anything is appended.
    dag::NameSet seen(computed.size() + held.size());
    for (const auto &n : computed) seen.insert(n);
    std::vector<const std::string *> appended;
    for (const auto &n : held)
      if (seen.insert(n)) appended.push_back(&n);
    for (const std::string *n : appended) computed.push_back(*n);
    return computed;
  };
  Names inter = merge(std::move(computed_inter), set.intermediary_nodes);
  Names iso = merge(std::move(computed_iso), set.isolated_features);
  // The writer's planning of a SELECT is its last: its plan is not asked
  // for again, and the fingerprint that would keep it is not taken. A plan
  // neither kept nor read is made for its effects only.
  const bool keeping = !last && dag::plan_may_be_kept(set);
  // The set's planning of its final nodes alone, made before the rewrites
  // that left the set as it was, is this one's when no list was derived:
  // with both lists empty, what the final nodes need keeps them empty, and
  // the walk that finds it is not made (the earlier planning walked the
  // same set).
  const bool lists_empty = inter.empty() && iso.empty();
  if (keeping && lists_empty)
    if (auto made = dag::take_plan_of_final_nodes_alone(set, whole)) {
      shared::add_output_data("ast_layering_audit", made->audit);
      return made;
    }

  // Only what this query needs: the final nodes, what they read, and the
  // bindings of those.
  // Views of the final nodes and of the upstream names, which stay as they
  // are until the lists below are kept.
  KnownUpstream upstream = known_upstream_state(set, set.final_nodes);
  if (!set.final_nodes.empty())
    upstream.set_names(get_upstream_dependency_views(set.final_nodes, set, nullptr, false));
  dag::NameSet needed(set.final_nodes.size() + upstream.names.size());
  for (const auto &n : set.final_nodes) needed.insert(n);
  for (const std::string *n : upstream.names) needed.insert(*n);
  dag::NameSet bindings;
  const std::shared_ptr<const std::vector<size_t>> binding_places = query_binding_places(set);
  for (const size_t place : *binding_places) {
    const auto &[name, f] = set.items()[place];
    const datamodel::ExprPtr *bound = f->params.find("features");
    if (!bound) continue;
    for (const auto &n : datamodel::expr_to_feature_names(*bound))
      if (needed.contains(n)) {
        bindings.insert(name);
        break;
      }
  }
  // Needed names the set holds (query::_sanitize_nodes over the needed
  // ones, in one pass). The merged lists hold each name once already: the
  // kept ones are moved out of them.
  auto keep = [&](Names &names) {
    Names out;
    out.reserve(names.size());
    for (auto &n : names)
      if ((needed.contains(n) || bindings.contains(n)) && set.contains(n)) out.push_back(std::move(n));
    return out;
  };
  set.intermediary_nodes = keep(inter);
  set.isolated_features = keep(iso);
  // Lists kept to what the final nodes need may be empty too.
  if (keeping && !lists_empty)
    if (auto made = dag::take_plan_of_final_nodes_alone(set, whole)) {
      shared::add_output_data("ast_layering_audit", made->audit);
      return made;
    }
  PlanningTrace trace;
  auto plan = std::make_shared<const ComputeFeaturesPerLayerOutput>(compute_features_per_layer(
      set.final_nodes, set, set.intermediary_nodes, set.isolated_features, nullptr, false,
      set.final_nodes.empty() ? nullptr : &upstream, keeping || use != PlanUse::kEffects, whole,
      tracing && !keeping ? &trace : nullptr));
  if (keeping) dag::keep_plan(set, plan, dag::KeptAs::kPrepared, whole);
  if (tracing && !keeping) {
    if (trace.usable && trace.upstream_from_caller) {
      trace.upstream = std::move(upstream.names);
      trace.names_holder = std::move(upstream.names_holder);
    }
    keep_chain_trace(set, std::move(trace), collected);
  }
  return plan;
}

shared::Value prepare_query_operation(LocalFeatures &set, const shared::CallArgs &) {
  const bool wanted = datamodel::operation_answer_wanted();
  auto plan = prepare_query_shared(set, wanted ? PlanUse::kWhole : PlanUse::kEffects);
  return wanted ? plan->to_value() : shared::Value();
}

bool is_structurally_valid(const LocalFeatures &set) {
  if (set.final_nodes.empty()) return false;
  for (const auto &n : set.final_nodes)
    if (!set.contains(n)) return false;
  // A map lent by the request's base is read once for every set reading it.
  if (datamodel::lent_walk_known(set, datamodel::LentWalk::kNamesHeld)) return true;
  for (const auto &[name, f] : set.items())
    if (!f || f->name != name) return false;
  datamodel::note_lent_walk(set, datamodel::LentWalk::kNamesHeld);
  return true;
}

bool is_valid_for_query_evaluation(const LocalFeatures &set) {
  auto refused = [](const datamodel::Feature *f) {
    return !f || f->function == "INPUT" || f->function == "VARIANT" || f->function == "MACRO";
  };
  if (KeptDependencies kept = KeptDependencies::of(set)) {
    // The same walk over the ids of the set's open scope.
    dag::SpareVector<uint32_t> spare_stack;
    std::vector<uint32_t> &stack = *spare_stack;
    stack.reserve(set.final_nodes.size());
    for (const auto &n : set.final_nodes) stack.push_back(kept.id(n));
    dag::SpareVector<char> spare_visited;
    std::vector<char> &visited = *spare_visited;
    auto mark = [&](uint32_t id) -> char & {
      if (visited.size() <= id) visited.resize(std::max<size_t>(kept.size(), id + 1), 0);
      return visited[id];
    };
    while (!stack.empty()) {
      const uint32_t id = stack.back();
      stack.pop_back();
      if (mark(id)) continue;
      mark(id) = 1;
      // The record the id's list was made from, when the set still holds
      // it there; else the set or the store is asked.
      if (const datamodel::Feature *f = kept.held(id, false)) {
        if (refused(f)) return false;
      } else if (refused(registry::get_feature_or_none(kept.name(id), set).get())) {
        return false;
      }
      for (uint32_t d : kept.list(id, false).ids)
        if (!mark(d)) stack.push_back(d);
    }
    return true;
  }
  // The names on the stack are the final nodes and copies of the listed
  // names, held until the walk ends; the visited set reads views of them.
  std::vector<const std::string *> stack;
  stack.reserve(set.final_nodes.size());
  for (const auto &n : set.final_nodes) stack.push_back(&n);
  dag::NameSet visited(set.size());
  std::deque<std::string> held;
  Names scratch;
  while (!stack.empty()) {
    const std::string &name = *stack.back();
    stack.pop_back();
    if (!visited.insert(name)) continue;
    if (refused(registry::get_feature_or_none(name, set).get())) return false;
    for (const auto &d : direct_dependencies_kept(name, set, false, scratch))
      if (!visited.contains(d)) stack.push_back(&held.emplace_back(d));
  }
  return true;
}

void register_layer_planning_component() {
  using shared::CallArgs;
  using shared::Value;
  datamodel::register_local_features_operation(
      "compute_features_per_layer", [](LocalFeatures &set, const CallArgs &args) -> Value {
        auto additional = dependency_list_from(args.get("additional_dependencies", 0));
        // The record as a host value is as large as the graph: made only
        // for a caller that reads it.
        const bool wanted = datamodel::operation_answer_wanted();
        const std::optional<bool> follow = flag_from(args.get("follow_feature_literals", 1));
        // Made for its effects, of the final nodes alone, as a SELECT plans
        // before its rewrites: the preparation after them takes this plan
        // when they leave the set as it is (see dag/plan_memo.h), so it is
        // made as the SQL writer reads it (a caller that wants the direct
        // lists too plans anew).
        const bool kept_for_preparation = !wanted && additional.empty() && follow == false &&
                                          set.intermediary_nodes.empty() && set.isolated_features.empty() &&
                                          !DependencyMemoScope::last_planning(set) && dag::plan_may_be_kept(set);
        if (kept_for_preparation) {
          auto plan = std::make_shared<const ComputeFeaturesPerLayerOutput>(
              compute_features_per_layer_of(set, nullptr, follow, true, false));
          dag::keep_plan(set, std::move(plan), dag::KeptAs::kFinalNodesAlone, false);
          return Value();
        }
        ComputeFeaturesPerLayerOutput plan = compute_features_per_layer_of(set, &additional, follow, wanted);
        return wanted ? plan.to_value() : Value();
      });
  datamodel::register_local_features_operation("prepare_query", &prepare_query_operation);
  datamodel::register_local_features_operation(
      "load_functions_in_local_function_registry", [](LocalFeatures &set, const CallArgs &) -> Value {
        antlr::load_functions_of_local_features(set);
        return Value();
      });
  datamodel::register_local_features_operation("refresh", [](LocalFeatures &, const CallArgs &) { return Value(); });
  datamodel::register_local_features_operation("audit", [](LocalFeatures &set, const CallArgs &) -> Value {
    static const auto &logger = shared::log::get_logger("translator.core.planning");
    if (!logger.enabled(spdlog::level::debug)) return Value();
    logger.debug("local features audit", {{"features", Value(static_cast<int64_t>(set.size()))},
                                          {"final_nodes", Value(static_cast<int64_t>(set.final_nodes.size()))},
                                          {"intermediary_nodes", Value(static_cast<int64_t>(set.intermediary_nodes.size()))},
                                          {"isolated_features", Value(static_cast<int64_t>(set.isolated_features.size()))}});
    return Value();
  });
  for (const char *op : {"is_valid", "is_valid_for_transform", "is_valid_for_query_writing"})
    datamodel::register_local_features_operation(
        op, [](LocalFeatures &set, const CallArgs &) -> Value { return Value(is_structurally_valid(set)); });
  datamodel::register_local_features_operation(
      "is_valid_for_query_evaluation",
      [](LocalFeatures &set, const CallArgs &) -> Value { return Value(is_valid_for_query_evaluation(set)); });
}

}  // namespace tarnwick::translator
