// Graph algorithms of layer planning: the layered topological order, the
// explicit-node graph of a query, the layer bounds with isolation, the
// per-layer plan with its validation, and the audit text.
//
// All functions build new maps and lists and leave their arguments as they
// are. Orders are fixed so that the SQL text is reproducible: map keys keep
// the order in which they were first met, names within a layer are sorted
// by code point.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/translator/dag/cycles.h"
#include "components/translator/dag/graph.h"
#include "datamodel/misc/ordered_map.h"
#include "shared/value.h"

namespace tarnwick::translator::dag {

using LayerMap = datamodel::OrderedMap<int64_t>;

struct LayerPlanEntry {
  Names computed;
  Names reported;
  bool operator==(const LayerPlanEntry &) const = default;
};
using LayerPlan = std::map<int64_t, LayerPlanEntry>;

// Layer of every key: 0 without dependencies, else one more than its
// highest dependency. Entries in the order nodes got their layer. A listed
// name that is not a key raises shared::KeyError; nodes left without a
// layer raise UserException "CYCLE-DETECTED" (naming the cycles) or
// "TOPOLOGICAL-ORDER-INCOHERENCES1".
LayerMap get_topological_layers(const FeatureDependencyList &node_deps);

// Each explicit node (repeats collapse, order kept) with the explicit nodes
// it reaches through non-explicit ones, in the order a depth-first walk
// (lists in order) first meets them. A node that is no key of `dag` maps to
// an empty list.
FeatureDependencyList filter_dag_preserve_dependencies(const FeatureDependencyList &dag, const Names &explicit_nodes);
// The same over a graph's ids: `is_explicit` marks the explicit ids (one
// mark per id of `g`), `explicit_ids` the nodes to answer for (explicit,
// without repeats); one list per node, in that order.
IdLists reach_through_intermediaries(const IndexedGraph &g, const std::vector<char> &is_explicit,
                                     const NodeIds &explicit_ids);

// Keys of `node_deps` then of `artificial_deps`; each list is the natural
// list followed by the artificial one.
FeatureDependencyList compute_total_deps(const FeatureDependencyList &node_deps,
                                         const FeatureDependencyList &artificial_deps);

// The artificial dependencies that put every isolated node alone in its
// layer (empty map without isolated nodes).
FeatureDependencyList add_isolation_constraints(const FeatureDependencyList &node_deps, const Names &isolated_nodes);

struct LayerBounds {
  LayerMap min_layers;
  LayerMap max_layers_natural;
  LayerMap max_layers_final;
  FeatureDependencyList artificial_deps;
};
LayerBounds compute_layer_bounds(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                 const Names &isolated_nodes = {});

// The same over a graph's keys (marks per id of `g`), before names are put
// back: the artificial lists (one per key when anything is isolated), the
// keys in the order they got their minimal layer, and per key its minimal
// and natural maximal layer.
struct IndexedBounds {
  std::vector<NodeIds> artificial;
  NodeIds min_order;
  std::vector<int64_t> min_layer;
  std::vector<int64_t> max_natural;
  int64_t final_layer = 0;
};
// The artificial lists alone (one per key).
std::vector<NodeIds> isolation_constraints(const IndexedGraph &g, const std::vector<char> &isolated);
IndexedBounds compute_layer_bounds(const IndexedGraph &g, const std::vector<char> &isolated, bool any_isolated);
// The bounds by name, as compute_layer_bounds answers them (the two
// maximal maps left empty without `with_max_layers`, the minimal one
// without `with_min_layers`, the artificial lists without
// `with_artificial`).
LayerBounds layer_bounds_by_name(const IndexedGraph &g, const IndexedBounds &bounds, const Names &final_nodes,
                                 bool any_isolated, bool with_max_layers = true, bool with_min_layers = true,
                                 bool with_artificial = true);

LayerPlan create_layer_plan(const LayerMap &min_layers, const LayerMap &max_layers_natural,
                            const LayerMap &max_layers_final);
// The same over the keys of a graph, as ids: the keys given in name order
// (`by_name`, every key once), with each key's minimal and final maximal
// layer; the layers in order, each listing its keys in name order.
struct IndexedPlanLayer {
  int64_t layer = 0;
  NodeIds computed;
  NodeIds reported;
};
using IndexedPlan = std::vector<IndexedPlanLayer>;
IndexedPlan create_indexed_layer_plan(const NodeIds &by_name, const std::vector<int64_t> &min_layer,
                                      const std::vector<int64_t> &max_layer_final);
// The plan by name.
LayerPlan plan_names(const IndexedGraph &g, const IndexedPlan &plan);

struct PlanVerdict {
  bool is_valid = false;
  Names errors;
};
PlanVerdict validate_layer_plan(const LayerPlan &plan, const FeatureDependencyList &node_deps,
                                const Names &final_nodes, const FeatureDependencyList *artificial_deps = nullptr);
// The same over a plan of a graph's keys, each key's list followed by its
// artificial one when given (one per key); `final_ids` are the final
// nodes' ids, in their order.
PlanVerdict validate_layer_plan(const IndexedPlan &plan, const IndexedGraph &g, const std::vector<NodeIds> *artificial,
                                const Names &final_nodes, const NodeIds &final_ids);

std::string return_audit_layers(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                const Names &isolated_nodes, const LayerMap &min_layers,
                                const LayerMap &max_layers_natural, const LayerMap &max_layers_final,
                                const LayerPlan &plan, bool is_valid, const Names &errors,
                                const FeatureDependencyList *artificial_deps = nullptr);

// The layers of node_deps's keys by position (key order), with the
// positions in name order, for an audit of a plan made by id.
struct AuditLayers {
  const NodeIds *keys_by_name = nullptr;
  const std::vector<int64_t> *min = nullptr;
  const std::vector<int64_t> *natural = nullptr;
  const std::vector<int64_t> *final = nullptr;
};
std::string return_audit_layers(const FeatureDependencyList &node_deps, const Names &final_nodes,
                                const Names &isolated_nodes, const AuditLayers &layers, const LayerPlan &plan,
                                bool is_valid, const Names &errors, const FeatureDependencyList *artificial_deps);

// What the audit of a plan made by id reads, held by value so that the
// text can be written long after the planning's own lists are gone (see
// deferred_audit_layers). The plan is made again from the keys in name
// order and their minimal and final layers when the text is written: few
// hosts read it, and a plan kept would hold lists of its own.
struct IndexedAudit {
  // The graph's keys, in id order, where `names_holder` keeps them.
  std::vector<const std::string *> names;
  std::shared_ptr<const void> names_holder;
  IdLists deps;  // each key's list, as ids of keys
  NodeIds keys_by_name;
  std::vector<int64_t> min, natural, final;
  Names final_nodes;
  Names isolated_nodes;
  // One list per key when some node is isolated, else none.
  std::vector<NodeIds> artificial;
  bool any_isolated = false;
  bool is_valid = false;
  Names errors;
};
// The text return_audit_layers writes for the same plan.
std::string return_audit_layers(const IndexedAudit &audit);
// A record value that reads as that text, written the first time it is
// read: few hosts read the audit, and it costs as much as the plan.
shared::Value deferred_audit_layers(std::shared_ptr<const IndexedAudit> audit);

// The audit text of the built-in nine-node example.
std::string non_trivial_test_text();
// Prints that text on standard output.
void non_trivial_test();

}  // namespace tarnwick::translator::dag
