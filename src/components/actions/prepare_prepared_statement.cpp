// PREPARE action.
#include "components/actions/prepare_prepared_statement.h"

#include "components/actions/error_codes.h"
#include "components/actions/query_clauses.h"
#include "components/actions/select_features.h"
#include "components/translator/fetch.h"
#include "datamodel/expr_and_features/feature.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/output_data.h"

namespace tarnwick::actions {

using shared::Value;

// Merges the feature names of all SELECT_FEATURES records into one query, so several SELECT
// statements yield a single code_snippet. Their WHERE, ORDER BY and LIMIT clauses are not read;
// without a PREPARE record nothing is written.
void prepare_prepared_statement(const orchestrator::StatementActionArgs &args) {
  using shared::CorvexActionType;
  const parser::AntlrActions &actions = *args.actions;
  if (!actions.any_of_type(CorvexActionType::PREPARE_PREPARED_STATEMENT)) return;
  std::vector<std::string> names;
  for (const parser::AntlrAction &select : actions.where_type(CorvexActionType::SELECT_FEATURES))
    for (std::string &n : resolve_feature_names(args.feature_details->ids_to_feature_names, select.get("features")))
      names.push_back(std::move(n));
  // First occurrences keep their place: selections a, b and then b, c give a, b, c.
  names = shared::deduplicate_preserve_order(names);
  // Also reached when PREPARE comes without a SELECT record, as the loop then adds nothing.
  if (names.empty())
    throw shared::UserException(codes::kPrepareNoFeatures, "No features to prepare stored procedure");

  auto qa = std::make_shared<datamodel::QueryAttributes>();
  qa->select = datamodel::feature_names_to_expr(names);
  // Translates over a clone, so changes to the set do not reach the stored base.
  translator::FetchSqlQueryOutput out = translator::fetch_sql_query(
      qa, clone_local_features_base(), std::nullopt, shared::LanguageEnum::CORVEX, std::nullopt, false,
      std::string("prepared_statement"));
  shared::add_output_data("code_snippet", Value(out.query));
}

}  // namespace tarnwick::actions
