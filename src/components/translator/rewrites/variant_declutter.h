// Decluttering of the nodes the VARIANT walk re-creates: nodes that compute
// the same thing are merged and each merged group gets one short name, the
// plain feature name wherever it is unambiguous, else its shortest node
// identifier; and the readable text of the result.
#pragma once

#include <string>
#include <utility>

#include "components/translator/rewrites/variant_records.h"
#include "components/translator/rewrites/variant_walk.h"

namespace tarnwick::translator::rewrites {

// (enhanced records by node identifier, decluttered records by canonical
// name). Nodes group by the digest of their full formula; the 8-digit
// `hash` of each record is the short hash of its formula text.
std::pair<NodeInfo, NodeInfo> enhance_and_declutter_dag(const NodeInfo &node_info, const NodeFormulas &formulas);

std::string get_canonical_param(const std::string &param, const datamodel::OrderedMap<std::string> &canonical_nodes);

// "\n*** Decluttered Node Info:" and one block per canonical name, in
// code-point order, each field printed as the host prints it.
std::string shape_decluttered_info(const NodeInfo &decluttered_info);

}  // namespace tarnwick::translator::rewrites
