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
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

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

}  // namespace

ComputeFeaturesPerLayerOutput compute_features_per_layer_of(LocalFeatures &set,
                                                            const datamodel::FeatureDependencyList *additional,
                                                            std::optional<bool> follow_feature_literals,
                                                            bool record_wanted) {
  // A fresh planning call looks at every function name once more (features
  // may have been replaced in place since the last one).
  set.examined_functions = {};
  return compute_features_per_layer(set.final_nodes, set, {}, {}, additional, follow_feature_literals, nullptr,
                                    record_wanted);
}

ComputeFeaturesPerLayerOutput prepare_query(LocalFeatures &set) { return *prepare_query_shared(set); }

std::shared_ptr<const ComputeFeaturesPerLayerOutput> prepare_query_shared(LocalFeatures &set, PlanUse use) {
  // The upstream walk below and the planning read the same lists.
  DependencyMemoScope kept_dependencies(set);
  struct Done {
    const LocalFeatures &set;
    ~Done() { DependencyMemoScope::planning_done(set); }
  } done{set};
  if (auto kept = dag::kept_plan(set)) {
    shared::add_output_data("ast_layering_audit", kept->audit);
    return kept;
  }
  set.examined_functions = {};
  auto [computed_inter, computed_iso] = query::compute_intermediary_and_isolated_features(set, set.options);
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

  // Only what this query needs: the final nodes, what they read, and the
  // bindings of those.
  // Views of the final nodes and of the upstream names, which stay as they
  // are until the lists below are kept.
  KnownUpstream upstream = known_upstream_state(set, set.final_nodes);
  if (!set.final_nodes.empty()) upstream.names = get_upstream_dependencies(set.final_nodes, set, nullptr, false);
  dag::NameSet needed(set.final_nodes.size() + upstream.names.size());
  for (const auto &n : set.final_nodes) needed.insert(n);
  for (const auto &n : upstream.names) needed.insert(n);
  dag::NameSet bindings;
  for (const auto &[name, f] : set.items()) {
    if (!binds_for_query(f->function)) continue;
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
  // The writer's planning of a SELECT is its last: its plan is not asked
  // for again, and the fingerprint that would keep it is not taken. A plan
  // neither kept nor read is made for its effects only.
  const bool keeping = !DependencyMemoScope::last_planning(set) && dag::plan_may_be_kept(set);
  auto plan = std::make_shared<const ComputeFeaturesPerLayerOutput>(compute_features_per_layer(
      set.final_nodes, set, set.intermediary_nodes, set.isolated_features, nullptr, false,
      set.final_nodes.empty() ? nullptr : &upstream, keeping || use != PlanUse::kEffects,
      keeping || use == PlanUse::kWhole));
  if (keeping) dag::keep_plan(set, plan);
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
  for (const auto &[name, f] : set.items())
    if (!f || f->name != name) return false;
  return true;
}

bool is_valid_for_query_evaluation(const LocalFeatures &set) {
  auto refused = [](const datamodel::FeaturePtr &f) {
    return !f || f->function == "INPUT" || f->function == "VARIANT" || f->function == "MACRO";
  };
  if (KeptDependencies kept = KeptDependencies::of(set)) {
    // The same walk over the ids of the set's open scope.
    std::vector<uint32_t> stack;
    stack.reserve(set.final_nodes.size());
    for (const auto &n : set.final_nodes) stack.push_back(kept.id(n));
    std::vector<char> visited;
    auto mark = [&](uint32_t id) -> char & {
      if (visited.size() <= id) visited.resize(std::max<size_t>(kept.size(), id + 1), 0);
      return visited[id];
    };
    while (!stack.empty()) {
      const uint32_t id = stack.back();
      stack.pop_back();
      if (mark(id)) continue;
      mark(id) = 1;
      if (refused(registry::get_feature_or_none(kept.name(id), set))) return false;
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
    if (refused(registry::get_feature_or_none(name, set))) return false;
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
        ComputeFeaturesPerLayerOutput plan =
            compute_features_per_layer_of(set, &additional, flag_from(args.get("follow_feature_literals", 1)), wanted);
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
