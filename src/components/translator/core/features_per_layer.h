// The entry of layer planning: from the features a query returns to the
// validated per-layer plan that the SQL writer turns into one table
// expression per layer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/translator/dag/layers.h"
#include "components/translator/dependencies.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::translator {

using LayerNames = std::map<int64_t, std::vector<std::string>>;

// Each explicit node with the explicit nodes it reaches through explicit
// ones (features with the same explicit dependencies share one list). A
// planning gives either the lists themselves or the explicit graph they are
// walked from, by position, which is walked when the lists are first read:
// the SQL writer reads none of them, and a host reads them only when it
// looks at the plan. Copies share the lists, made once for all of them.
class ExplicitClosure {
 public:
  ExplicitClosure() = default;
  ExplicitClosure(SharedDependencyList lists);  // NOLINT: the lists as made
  ExplicitClosure &operator=(SharedDependencyList lists);
  // `names[i]` has position `position[i]`; a position's name is that of its
  // first entry; `within[p]` the positions p depends on directly.
  static ExplicitClosure walked_when_read(std::shared_ptr<const std::vector<std::string>> names,
                                          std::vector<uint32_t> position, dag::IdLists within);

  const SharedDependencyList &lists() const;
  operator const SharedDependencyList &() const { return lists(); }  // NOLINT
  size_t size() const { return lists().size(); }
  bool empty() const { return lists().empty(); }
  auto begin() const { return lists().begin(); }
  auto end() const { return lists().end(); }
  const SharedNames *find(std::string_view name) const { return lists().find(name); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct ComputeFeaturesPerLayerOutput {
  std::vector<std::string> feature_names;
  std::vector<std::string> explicit_nodes;
  ExplicitClosure dependencies_recursive_explicit_nodes;
  datamodel::FeatureDependencyList dependencies_direct_explicit_nodes;
  datamodel::FeatureDependencyList dependencies_direct_all_nodes;
  dag::LayerMap layer_for_feature_min;
  // Left empty by the writer's plan made by id, which holds `layers_by_id`
  // instead: read them through per_layer_min and per_layer_max.
  LayerNames features_per_layer_min;
  LayerNames features_per_layer_max;
  LayerNames features_per_layer_with_report;
  // Kept for reporting by callers (not part of the record's fields).
  dag::FeatureDependencyList artificial_deps;
  // The layering audit text, as reported under "ast_layering_audit": a
  // text value, which a plan made by id writes when it is first read.
  shared::Value audit;

  // What the two per-layer lists are made from when first read (the
  // audit's copy of the plan's layers), or null when the lists are held.
  std::shared_ptr<const dag::IndexedAudit> layers_by_id;
  // The two per-layer lists, held or made from `layers_by_id`.
  LayerNames per_layer_min() const;
  LayerNames per_layer_max() const;

  // The record as a host value: fields in declaration order, layer keys
  // written as decimal text in ascending integer order.
  shared::Value to_value() const;
  // Four-space indented JSON with sorted keys (layer keys in numeric order).
  std::string to_json() const;
};

// The upstream of some final nodes as a caller already walked it, with the
// state of the set before that walk: planning those final nodes reuses the
// names when the set still holds the same entries (nothing loaded, added or
// removed since, and no function registered) instead of walking again.
struct KnownUpstream {
  std::vector<std::string> final_nodes;
  // The names as views, kept where they stand by `names_holder`.
  std::vector<const std::string *> names;
  std::shared_ptr<const void> names_holder;
  std::vector<uint32_t> ids;  // as UpstreamNames gives them
  void set_names(UpstreamNames walked) {
    names = std::move(walked.names);
    names_holder = std::move(walked.holder);
    ids = std::move(walked.ids);
  }
  size_t set_size = 0;
  uint64_t set_generation = 0;
  const void *functions = nullptr;
  size_t function_count = 0;
  uint64_t function_generation = 0;
};

// The set's state as KnownUpstream records it, with no names yet.
KnownUpstream known_upstream_state(const datamodel::LocalFeatures &set, const std::vector<std::string> &final_nodes);

// What a planning made by id leaves for a later planning of the same final
// nodes and lists on the same set, which may start from it (see
// compute_features_per_layer_from_trace). Filled only when the planning's
// final nodes are all explicit, its graph of every node reached has no
// cycle and made no node explicit for its depth, and its longest chain
// leaves room for one more link.
struct PlanningTrace {
  bool usable = false;
  // The upstream names, in order: left to the caller when it gave them.
  bool upstream_from_caller = false;
  std::vector<const std::string *> upstream;
  std::vector<const std::string *> sources;  // the upstream names of source functions, in order
  // Keeps the names of both lists where they stand.
  std::shared_ptr<const void> names_holder;
  // Every node the walk of direct dependencies read, as ids of the lists of
  // the set's open scope (see KeptDependencies), the `keys` explicit nodes
  // first, once each, in order.
  std::vector<uint32_t> walked;
  uint32_t keys = 0;
  // Per key, by key id: the keys it reaches through the other nodes, and
  // the keys among its direct dependencies, both in list order.
  dag::IdLists reached;
  dag::IdLists within;
  std::vector<char> read_nothing;  // per key: whether its list of direct dependencies was empty
};

// A key of a traced planning that read nothing and now, of no source
// function, depends directly on `on` alone, an explicit node of that
// planning.
struct TracedRelink {
  std::string name;
  std::string on;
};

// The planning compute_features_per_layer makes, without the walks that
// the trace answers: the set is the traced one but for the `relinked`
// features, and the planning is of the traced final nodes and lists,
// without extra dependencies or feature literals. The features are loaded
// and typed as that planning loads and types them; `still_traced`, asked
// once they are, says whether the set still reads as the caller found it.
// Nothing (the caller then plans anew) when the explicit nodes would not
// be the traced ones or the set no longer reads so.
std::optional<ComputeFeaturesPerLayerOutput> compute_features_per_layer_from_trace(
    const std::vector<std::string> &final_nodes, datamodel::LocalFeatures &local_features,
    const std::vector<std::string> &intermediary_nodes, const std::vector<std::string> &isolated_features,
    const PlanningTrace &trace, const std::vector<TracedRelink> &relinked, const std::function<bool()> &still_traced,
    bool record_wanted, bool direct_lists_wanted);

// Runs the planning. `follow_feature_literals` nullopt raises
// "FOLLOW-FEATURE-LITERALS-NOT-SET", an empty `final_nodes`
// "NO-FEATURES-TO-DISPLAY", a plan the validator refuses "LAYERING_ERROR".
// Without `record_wanted` (a planning made for its effects: features
// loaded and typed, the plan checked, its audit reported), the answer
// holds the feature names, explicit nodes and the audit only. Without
// `direct_lists_wanted`, the direct dependencies (of all nodes, and among
// the explicit nodes) and the artificial lists may be left out of the
// record.
ComputeFeaturesPerLayerOutput compute_features_per_layer(
    const std::vector<std::string> &final_nodes, datamodel::LocalFeatures &local_features,
    const std::vector<std::string> &intermediary_nodes = {}, const std::vector<std::string> &isolated_features = {},
    const datamodel::FeatureDependencyList *additional_dependencies = nullptr,
    std::optional<bool> follow_feature_literals = std::nullopt, const KnownUpstream *known_upstream = nullptr,
    bool record_wanted = true, bool direct_lists_wanted = true, PlanningTrace *trace = nullptr);

// Raises "LAYERING_ERROR" with the validator's texts, one per line, when
// the verdict refuses the plan.
void raise_if_invalid(const dag::PlanVerdict &verdict);

LayerNames node_positions_to_layers(const dag::LayerMap &node_positions);
LayerNames plan_to_layers_with_report(const dag::LayerPlan &plan);

}  // namespace tarnwick::translator
