// Shared helpers of the statement actions.
#include "components/actions/utils.h"

#include "components/actions/error_codes.h"
#include "components/orchestrator/services.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"
#include "shared/text_helpers.h"
#include "shared/unicode_tables.h"

namespace tarnwick::actions {

using shared::Value;

std::vector<parser::AntlrAction> select_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                      const shared::ValueMap &criteria) {
  const Value *query_num = criteria.find("query_num");
  const Value *action_type = criteria.find("action_type");
  std::vector<parser::AntlrAction> selected;
  // Without this return, neither test in the loop would apply and every record would be selected.
  if (!query_num && !action_type) return selected;
  for (const parser::AntlrAction &action : antlr_actions) {
    if (query_num && action.get("query_num") != *query_num) continue;
    if (action_type && action.get("action_type") != *action_type) continue;
    selected.push_back(action);
  }
  return selected;
}

Value use_global_properties(const parser::AntlrActions &actions) {
  shared::ValueMap merged;
  for (const parser::AntlrAction &use : actions.where_type(shared::CorvexActionType::USE_GLOBAL_PROPERTIES)) {
    const Value properties = use.get("properties");
    // A USE record whose properties are not a map adds nothing, and the others still count.
    if (!properties.is_map()) continue;
    for (const auto &[key, value] : properties.as_map()) merged.set(key, value);
  }
  return Value(std::move(merged));
}

// Sends the statement through the nested request service and reads the "entities" detail of its
// response. A missing detail raises KeyError and a null one the user-facing error, but an empty
// list is no error and returns no names, so callers must handle that case.
std::vector<std::string> feature_names_from_query(const std::string &query) {
  const auto &s = orchestrator::services();
  orchestrator::RequestArgs args;
  args.query = query;
  args.language = shared::LanguageEnum::DUCKDB;
  args.debug_mode = false;
  args.reference = "feature_names_from_query";
  const Value response = s.safe_query_tw_helper(args);
  const Value details = s.get_details_from_response(response, std::nullopt);
  const Value *entities = details.is_map() ? details.as_map().find("entities") : nullptr;
  if (!entities) throw shared::KeyError("entities");
  if (entities->is_null())
    throw shared::UserException(codes::kNoFeaturesFound, "No features found in query: " + query);
  if (!entities->is_list()) throw shared::TypeError("the entities of a SHOW request must be a list");
  std::vector<std::string> names;
  for (const Value &row : entities->as_list()) {
    const Value *name = row.is_map() ? row.as_map().find("NAME") : nullptr;
    if (!name) throw shared::KeyError("NAME");
    // A name that is not a string is turned into its Python-style text instead of being refused.
    names.push_back(name->is_string() ? name->as_string() : shared::py_str(*name));
  }
  return names;
}

std::vector<std::string> feature_expressions_to_feature_names(const std::vector<std::string> &feature_expressions) {
  std::vector<std::string> names;
  for (const std::string &expr : feature_expressions) {
    // Must be tested before the plain "*" case, which would otherwise catch these expressions and
    // raise NotImplementedError.
    if (expr.starts_with("*(")) {
      // Cuts the leading "*(" and the last character: "*(FEATURES)" has 11 characters, so 8 are
      // taken from position 2 and the request becomes "SHOW FEATURES". The size test covers a bare
      // "*(", for which size() - 3 would wrap around to a huge unsigned length.
      const std::string spec = expr.size() > 2 ? expr.substr(2, expr.size() - 3) : std::string();
      for (std::string &n : feature_names_from_query("SHOW " + spec)) names.push_back(std::move(n));
    } else if (expr.starts_with("*")) {
      throw shared::NotImplementedError("SelectAll is not implemented");
    } else if (shared::is_valid_name(expr)) {
      names.push_back(expr);
    } else {
      throw shared::UserException(codes::kInvalidFeatureNameToSelect, "Invalid feature name: " + expr);
    }
  }
  return names;
}

// Quoted stretches must keep their case because they hold data or exact names: for DATAFUSION,
// SELECT 'Ab' AS X becomes select 'Ab' as x.
std::string postprocess_query_sql(shared::LanguageEnum language, std::string_view query_sql) {
  if (language != shared::LanguageEnum::DATAFUSION) return std::string(query_sql);
  return shared::transform_outside_quotes(query_sql, [](std::string_view c) { return shared::unicode::lower(c); });
}

}  // namespace tarnwick::actions
