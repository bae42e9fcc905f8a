// Selection of action records by statement number and kind.
#include "components/actions/utils.h"

namespace tarnwick::actions {

std::vector<parser::AntlrAction> select_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                      const shared::ValueMap &criteria) {
  const shared::Value *query_num = criteria.find("query_num");
  const shared::Value *action_type = criteria.find("action_type");
  std::vector<parser::AntlrAction> selected;
  if (!query_num && !action_type) return selected;
  for (const parser::AntlrAction &action : antlr_actions) {
    if (query_num && action.get("query_num") != *query_num) continue;
    if (action_type && action.get("action_type") != *action_type) continue;
    selected.push_back(action);
  }
  return selected;
}

}  // namespace tarnwick::actions
