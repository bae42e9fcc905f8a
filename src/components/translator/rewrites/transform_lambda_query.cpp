// The USING query of a TRANSFORM ... METHOD LAMBDA, parsed on its own into
// the lambda's fields and clauses.
#include "components/translator/rewrites/transform_lambda_query.h"

#include <algorithm>
#include <optional>

#include "components/actions/query_clauses.h"
#include "components/orchestrator/error_codes.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/rewrites/error_codes.h"
#include "datamodel/functions/lookups.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::rewrites {

datamodel::ExprMap transform_lambda_params(const std::string &raw_query) {
  const parser::selvane::ParseActionsResult parsed = parser::selvane::parse_actions(raw_query, parser::ParserOpts{});
  const parser::AntlrActions &actions = parsed.unwrap();
  const parser::AntlrActions selects = actions.where_type(shared::CorvexActionType::SELECT_FEATURES);
  // A SELECT's records are the features it defines, then the SELECT itself.
  if (selects.size() != 1)
    throw shared::UserException(codes::kTransformLQueryNotASelect,
                                "The query of a TRANSFORM with METHOD LAMBDA must be one SELECT: " + raw_query);
  shared::Value properties = shared::Value::map();
  properties.as_map().set("query", shared::Value(raw_query));
  const orchestrator::FeatureDetailsPtr details =
      orchestrator::services().get_feature_details_from_antlr_actions(actions, properties, false);
  const parser::AntlrAction &select = selects.actions.front();
  const std::vector<std::string> selected =
      actions::resolve_feature_names(details->ids_to_feature_names, select.get("features"));
  // The lambda's row fields are known only once the array is typed.
  if (std::find(selected.begin(), selected.end(), "*") != selected.end())
    throw shared::UserException(orchestrator::codes::kSelectAllNotSupported,
                                "A TRANSFORM with METHOD LAMBDA names the fields it selects: SELECT * is not read there.");
  const auto qa =
      actions::build_query_attributes(select, selected, details->ids_to_feature_names, details->ids_to_exprs, false)
          .query_attributes;

  std::vector<datamodel::ExprPtr> fields;
  // The query's grouping is the one its aggregates are written with (the
  // aggregation in a transform binds every aggregate to the query's); a
  // lambda writes one grouping for all of them.
  datamodel::ExprPtr group_by = datamodel::Expression::Empty();
  std::optional<std::string> grouping;  // the first aggregate's GROUP BY as text, "" for none
  for (const auto &[name, feature] : details->local_features->items()) {
    if (!feature) continue;
    fields.push_back(datamodel::Expression::LiteralFeature(feature));
    if (!datamodel::is_aggregate_function(feature->function)) continue;
    const datamodel::ExprPtr *own = feature->params.find("group_by");
    const datamodel::ExprPtr mine = own && *own && !(*own)->is_empty() ? *own : datamodel::Expression::Empty();
    const std::string text = mine->is_empty() ? "" : mine->repr();
    if (!grouping) {
      grouping = text;
      group_by = mine;
    } else if (*grouping != text) {
      throw shared::UserException(codes::kTransformLGroupByMixed,
                                  "The aggregates of a TRANSFORM with METHOD LAMBDA share one GROUP BY: " + raw_query);
    }
  }
  datamodel::ExprMap out;
  out.set("fields", std::make_shared<datamodel::ArrayExpr>(std::move(fields)));
  out.set("select", qa->select);
  // The names selected are the names of the lambda's outputs: a written
  // alias has already named its feature, so no item has an alias of its own.
  std::vector<datamodel::ExprPtr> no_aliases;
  for (size_t i = 0; i < selected.size(); ++i)
    no_aliases.push_back(datamodel::Expression::Empty());
  out.set("select_alias", std::make_shared<datamodel::ArrayExpr>(std::move(no_aliases)));
  out.set("where", qa->where);
  out.set("group_by", group_by);
  out.set("having", qa->having);
  out.set("order_by", qa->order_by);
  out.set("order_by_asc_desc", qa->order_by_asc_desc);
  out.set("order_by_nulls", qa->order_by_nulls);
  out.set("limit", qa->limit);
  out.set("offset", qa->offset);
  return out;
}

}  // namespace tarnwick::translator::rewrites
