// EXTENDs over one base share one nested computation: each distinct base
// gets a grouping EXTEND feature ("EXTEND_" + hash of the base) that adds
// every feature its EXTENDs add, with the bindings in force and a catalog of
// the set as the query wrote it; each EXTEND becomes an EXTRACT reading the
// base fields and its own added fields from that feature.
#pragma once

#include <string>
#include <vector>

#include "components/translator/rewrites/extend_bindings.h"
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"
#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// The output names of an EXTRACT: the base names, then one per added feature
// (its AS name, or the generated name of its position after the base
// fields), for the positions both lists have.
std::vector<std::string> _pretty_naming_for_fields(const std::vector<std::string> &fields_base_names,
                                                   const shared::ValueList &fields_to_add,
                                                   const std::vector<datamodel::ExprPtr> &features_to_add_exprs);

void rewrite_features_extend(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
