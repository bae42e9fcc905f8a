// The walk of the upstream graph under contexts, the rewriting of feature
// names inside serialized arrays, the analysis that wires every node's
// parameters to the nodes that supply them, and node formulas.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "components/translator/rewrites/variant_records.h"

namespace tarnwick::translator::rewrites {

// What the walk and the analysis ask of the graph, by parameter text (a
// feature name, a literal text or a serialized array).
class VariantLookups {
 public:
  virtual ~VariantLookups() = default;
  // The serialized parameters in position order (a VARIANT's base's).
  virtual std::vector<std::string> get_parameters(const std::string &node) = 0;
  // The function name (a VARIANT's base's; the text itself for literals and arrays).
  virtual std::string get_function(const std::string &node) = 0;
  // A VARIANT's replacements; empty for everything else.
  virtual ContextMap get_replacements(const std::string &node) = 0;
};

struct DagWalk {
  std::vector<std::pair<std::string, int64_t>> dag_nodes;  // (identifier, depth), first reach order
  datamodel::OrderedMap<ContextMap> node_contexts;
};

DagWalk traverse_dag_with_contexts(const std::vector<std::string> &start_nodes, VariantLookups &lookups);

// Nodes with a non-empty context, in analysis order, indexed by feature name.
class ContextualizedNodes {
 public:
  void add(const std::string &node_id, const std::string &feature_name, const ContextMap &context);
  // Identifiers whose feature name is `feature_name`, in insertion order.
  const std::vector<std::string> &named(const std::string &feature_name) const;
  const ContextMap &context_of(const std::string &node_id) const;
  bool empty() const { return order_.empty(); }
  const std::vector<std::string> &order() const { return order_; }

 private:
  std::vector<std::string> order_;
  std::unordered_map<std::string, std::vector<std::string>> by_name_;
  std::unordered_map<std::string, ContextMap> contexts_;
};

// ---- serialized arrays ----
std::vector<std::string> get_identifiers_from_array(const std::string &array_str);
std::string transform_array_identifiers(const std::string &array_str, const ContextMap &replacements,
                                        const ContextualizedNodes &contextualized_nodes,
                                        const datamodel::OrderedMap<ContextMap> &node_contexts);
std::string apply_replacements_to_array(const std::string &array_str,
                                        const datamodel::OrderedMap<std::string> &replacements);

// ---- analysis ----
NodeInfo node_analysis(const std::vector<std::pair<std::string, int64_t>> &dag_nodes,
                       const datamodel::OrderedMap<ContextMap> &node_contexts, VariantLookups &lookups);

// ---- formulas ----
// Every node's formula text and a full-width digest of its whole upstream
// computation. A node is computed after every node its transformed
// parameters name (inside arrays too), so formulas are complete; a
// parameter that closes a cycle counts by its short formula. Texts longer
// than kMaxFormulaText are cut to FUNCTION(<sha256:digest>), so that shared
// sub-graphs cannot make them grow with the number of paths; grouping uses
// the digests, which are equal exactly when the full formulas are.
inline constexpr size_t kMaxFormulaText = 2000;

struct NodeFormulas {
  Expressions expressions;                        // identifier -> formula text
  std::unordered_map<std::string, std::string> digests;  // identifier -> 64 hex digits
};
NodeFormulas compute_path_expressions_with_contexts(const NodeInfo &node_info);

}  // namespace tarnwick::translator::rewrites
