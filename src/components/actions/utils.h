// Helpers shared by the statement actions, feature extraction and the
// dispatcher: selection of action records, the request's global properties
// from its USE statements, feature expressions (`*(SHOW ...)`, names) to
// feature names, and the last adaptation of finished SQL to its dialect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/parser/antlr/models.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::actions {

// The records, in order, whose "query_num" and "action_type" equal every one
// of those two keys that `criteria` holds (an absent key of a record reads
// as null). Criteria holding neither key select nothing; other keys are
// ignored. The records are the caller's own (their maps are shared).
std::vector<parser::AntlrAction> select_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                      const shared::ValueMap &criteria);

// The properties of every USE record folded into one new map, in request
// order; a later statement's value wins.
shared::Value use_global_properties(const parser::AntlrActions &actions);

// The NAME column of the rows that the SHOW statement `query` lists, run as
// a nested DuckDB request. UserException "NO-FEATURES-FOUND" when the
// request reports no entities.
std::vector<std::string> feature_names_from_query(const std::string &query);

// "*(spec)" expands to the names SHOW spec lists; a plain name stays; "*"
// with anything else is not implemented; any other text is refused with
// "INVALID-FEATURE-NAME-TO-SELECT".
std::vector<std::string> feature_expressions_to_feature_names(const std::vector<std::string> &feature_expressions);

// DATAFUSION folds the text outside '...' and `...` to lower case; other
// dialects get the text unchanged.
std::string postprocess_query_sql(shared::LanguageEnum language, std::string_view query_sql);

}  // namespace tarnwick::actions
