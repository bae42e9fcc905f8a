// Feature construction: the feature values of a request's statements turned
// into the name and expression of every parse id and the request's local
// feature set. Phases, in order: names (generated, then the written or
// absolute names, then the AS names of expressions), the entity map of type
// literals, the expressions of identifiers and literals, identifiers of
// their names for everything else, user functions, the definition records
// of calls (nested-query fields, grouping of their aggregates, EXTEND
// defaults, reported as "local_feature_definition_dicts"), and the local
// feature set (calls, selected literals, AS names).
#pragma once

#include <unordered_set>

#include <memory>
#include <string>
#include <vector>

#include "components/translator/tamrel.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/ordered_map.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::Value;
using shared::ValueMap;

struct FeaturesFromAntlr {
  datamodel::OrderedMap<std::string> ids_to_feature_names;
  tamrel::IdsToExprs ids_to_exprs;
  std::shared_ptr<datamodel::LocalFeatures> local_features;
};

// `antlr_features`: the feature values (a list of mappings, changed in place
// where call extraction pads parameters or adds the written function name to
// a value's style details); `antlr_feature_ids_selected`: parse ids whose
// generated name takes the prefix ANONYMOUS; `clause_ids`: parse ids that a
// SELECT's WHERE or ORDER BY names directly, whose literals (WHERE TRUE)
// become VALUE features as selected literals do.
FeaturesFromAntlr get_features_from_antlr_features(const Value &antlr_features,
                                                   const std::vector<std::string> &antlr_feature_ids_selected,
                                                   const std::unordered_set<std::string> &clause_ids = {});

}  // namespace tarnwick::translator::antlr
