// Helpers over the action records of a parsed request shared by the
// statement actions and feature extraction.
#pragma once

#include <vector>

#include "components/parser/antlr/models.h"
#include "shared/value.h"

namespace tarnwick::actions {

// The records, in order, whose "query_num" and "action_type" equal every one
// of those two keys that `criteria` holds (an absent key of a record reads
// as null). Criteria holding neither key select nothing; other keys are
// ignored. The records are the caller's own (their maps are shared).
std::vector<parser::AntlrAction> select_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                      const shared::ValueMap &criteria);

}  // namespace tarnwick::actions
