// Feature extraction entry: the action records of one request to its local
// feature graph. Collects the defined feature values, stamps their absolute
// names (unless the request only formats), builds the features and reports
// the four results as "get_feature_details_from_antlr_actions".
#pragma once

#include <memory>
#include <string>

#include "components/parser/antlr/models.h"
#include "components/translator/antlr/construction.h"

namespace tarnwick::translator::antlr {

struct GetFeatureDetailsFromAntlrActionsOutput {
  Value antlr_features;  // list of the extracted feature values
  datamodel::OrderedMap<std::string> ids_to_feature_names;
  tamrel::IdsToExprs ids_to_exprs;
  std::shared_ptr<datamodel::LocalFeatures> local_features;

  // The two lookups as host maps (parse id -> name, parse id -> expression),
  // made once per extraction: the report and the dispatcher's record share
  // them.
  Value ids_to_feature_names_value() const;
  Value ids_to_exprs_value() const;
  // Set by the extraction; null while not made.
  Value names_host_, exprs_host_;
};

GetFeatureDetailsFromAntlrActionsOutput get_feature_details_from_antlr_actions(
    const parser::AntlrActions &antlr_actions, const Value &used_global_properties,
    bool skip_namespace_resolution = false);

// Binds the request entry's slot "get_feature_details_from_antlr_actions"
// (actions, used global properties, skip namespace resolution) to the
// function above, its four results copied into the dispatcher's record.
void register_feature_extraction_component();

}  // namespace tarnwick::translator::antlr
