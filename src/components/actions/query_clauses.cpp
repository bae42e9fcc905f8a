// Statement ids to clause records.
#include "components/actions/query_clauses.h"

#include <algorithm>

#include "components/orchestrator/services.h"
#include "components/translator/antlr/entry.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/types/type.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"

namespace tarnwick::actions {

namespace Expression = datamodel::Expression;

namespace {

void check_map(const Value &ids) {
  if (!ids.is_map()) throw shared::TypeError("the id lookups of the feature details must be dicts");
}

const Value *lookup(const Value &ids, const Value &id) {
  check_map(ids);
  const std::string *key = id.string_like();
  return key ? ids.as_map().find(*key) : nullptr;
}

std::string id_text(const Value &id) {
  if (const std::string *s = id.string_like()) return *s;
  return shared::py_str(id);
}

// The entry of `id` in the extraction's lookup that `ids` is made from,
// while the map is not made: found there without making it (a long list
// gives it an entry per item). False when `ids` is no such map.
bool lookup_typed(const Value &ids, const Value &id, translator::antlr::IdLookups::Found &found) {
  uint32_t which = 0;
  const auto *lookups = translator::antlr::IdLookups::of(ids, which);
  if (!lookups) return false;
  if (const std::string *key = id.string_like()) found = lookups->find(which, *key);
  return true;
}

}  // namespace

std::string resolve_feature_name(const Value &ids_to_feature_names, const Value &id) {
  check_map(ids_to_feature_names);
  if (translator::antlr::IdLookups::Found found; lookup_typed(ids_to_feature_names, id, found)) {
    if (found.name) return *found.name;
    if (found.expr) return id_text(Value(*found.expr));
    return id_text(id);
  }
  const Value *found = lookup(ids_to_feature_names, id);
  return found ? id_text(*found) : id_text(id);
}

std::vector<std::string> resolve_feature_names(const Value &ids_to_feature_names, const Value &ids) {
  std::vector<std::string> out;
  if (ids.is_null()) return out;
  if (!ids.is_list()) throw shared::TypeError("a list of statement ids was expected");
  out.reserve(ids.as_list().size());
  for (const Value &id : ids.as_list()) out.push_back(resolve_feature_name(ids_to_feature_names, id));
  return out;
}

namespace {

ExprPtr expr_of_value(const Value &v) {
  if (auto e = v.object_as<datamodel::Expr>()) return e;
  if (v.is_int()) return Expression::LiteralBigint(v.as_int());
  if (v.is_null()) return Expression::Empty();
  return Expression::Identifier(id_text(v));
}

// The expression of a clause the statement does not state. Nothing changes
// an empty expression in place (see datamodel::unchanging_leaf), so every
// record built here holds this one: a statement makes and drops none.
const ExprPtr &absent_clause() {
  static const ExprPtr *const kAbsent = new ExprPtr(Expression::Empty());
  return *kAbsent;
}

// The types of a list of features and of a list of keywords, one each for
// every list built here: a type is replaced, never changed in place, as the
// copies of an expression, which share theirs, rely on.
const datamodel::TypePtr &feature_list_type() {
  static const datamodel::TypePtr *const kType =
      new datamodel::TypePtr(datamodel::array_of(datamodel::scalar("FEATURE")));
  return *kType;
}
const datamodel::TypePtr &keyword_list_type() {
  static const datamodel::TypePtr *const kType =
      new datamodel::TypePtr(datamodel::array_of(datamodel::scalar("KEYWORD")));
  return *kType;
}

// The hidden features of a statement that orders and filters by none:
// one empty list shared by every such statement (a record's clause is
// replaced whole, never changed in place).
const ExprPtr &no_hidden_features() {
  static const ExprPtr *const kNone =
      new ExprPtr(std::make_shared<datamodel::ArrayExpr>(std::vector<ExprPtr>{}, feature_list_type()));
  return *kNone;
}

}  // namespace

ExprPtr resolve_expr(const Value &ids_to_exprs, const Value &id) {
  check_map(ids_to_exprs);
  if (translator::antlr::IdLookups::Found found; lookup_typed(ids_to_exprs, id, found)) {
    if (found.expr) return *found.expr ? *found.expr : expr_of_value(Value(*found.expr));
    if (found.name) return Expression::Identifier(*found.name);
    return expr_of_value(id);
  }
  const Value *found = lookup(ids_to_exprs, id);
  return expr_of_value(found ? *found : id);
}

ExprPtr feature_array(const std::vector<std::string> &names) {
  std::vector<ExprPtr> items;
  items.reserve(names.size());
  for (const std::string &n : names) items.push_back(Expression::Identifier(n));
  return std::make_shared<datamodel::ArrayExpr>(std::move(items), feature_list_type());
}

ExprPtr keyword_array(std::vector<ExprPtr> exprs) {
  return std::make_shared<datamodel::ArrayExpr>(std::move(exprs), keyword_list_type());
}

std::vector<std::string> expand_star(const std::vector<std::string> &selected, const std::vector<std::string> &options,
                                     const datamodel::LocalFeaturesPtr &local_features) {
  if (std::find(options.begin(), options.end(), "transform_u") == options.end()) return selected;
  const auto &s = orchestrator::services();
  std::vector<std::string> inputs;
  for (const auto &entry : local_features->all_items())
    if (s.get_feature_function(entry.first, local_features) == "INPUT") inputs.push_back(entry.first);
  return shared::replace_item_by_items(selected, "*", inputs);
}

Value query_properties(const parser::AntlrAction &action, const char *key) {
  const Value *properties = action.data().as_map().find("properties");
  if (!properties || !properties->is_map()) return Value::map();
  // Read through the action: a map the listener has not made yet stays
  // unmade.
  const Value *inner = action.find_property(key);
  return inner && inner->is_map() ? *inner : Value::map();
}

Value query_properties(const Value &properties, const char *key) {
  if (!properties.is_map()) return Value::map();
  const Value *inner = properties.as_map().find(key);
  return inner && inner->is_map() ? *inner : Value::map();
}

bool flag(const Value &map, const char *key) {
  const Value *v = map.as_map().find(key);
  if (!v || v->is_null()) return false;
  if (!v->is_bool()) throw shared::TypeError(std::string("'") + key + "' must be a boolean");
  return v->as_bool();
}

SelectClauses build_query_attributes(const parser::AntlrAction &action, const std::vector<std::string> &selected,
                                     const Value &ids_to_feature_names, const Value &ids_to_exprs, bool with_hidden) {
  return build_query_attributes(query_properties(action, "query_properties_qs"),
                                query_properties(action, "query_properties_qnw"), selected, ids_to_feature_names,
                                ids_to_exprs, with_hidden);
}

SelectClauses build_query_attributes(const Value &qs, const Value &qnw, const std::vector<std::string> &selected,
                                     const Value &ids_to_feature_names, const Value &ids_to_exprs, bool with_hidden) {
  SelectClauses out;
  datamodel::QueryAttributes::StatedClauses clauses;
  clauses.select = datamodel::feature_names_to_expr(selected);

  // WHERE, LIMIT and OFFSET are empty unless given.
  if (const Value *where = qs.as_map().find("where")) {
    const std::string name = resolve_feature_name(ids_to_feature_names, *where);
    clauses.where = Expression::Identifier(name);
    out.hidden.push_back(name);
  } else {
    clauses.where = absent_clause();
  }
  const Value *order_by = qnw.as_map().find("order_by");
  if (order_by && order_by->is_list() && !order_by->as_list().empty()) {
    const std::vector<std::string> names = resolve_feature_names(ids_to_feature_names, *order_by);
    clauses.order_by = feature_array(names);
    out.hidden.insert(out.hidden.end(), names.begin(), names.end());
  } else {
    clauses.order_by = absent_clause();
  }
  auto keywords = [&](const char *key) -> ExprPtr {
    const Value *ids = qnw.as_map().find(key);
    if (!ids || !ids->is_list() || ids->as_list().empty()) return absent_clause();
    std::vector<ExprPtr> exprs;
    for (const Value &id : ids->as_list()) exprs.push_back(resolve_expr(ids_to_exprs, id));
    return keyword_array(std::move(exprs));
  };
  clauses.order_by_asc_desc = keywords("order_by_asc_desc");
  clauses.order_by_nulls = keywords("order_by_nulls");
  const Value *limit = qnw.as_map().find("limit");
  clauses.limit = limit ? resolve_expr(ids_to_exprs, *limit) : absent_clause();
  const Value *offset = qnw.as_map().find("offset");
  clauses.offset = offset ? resolve_expr(ids_to_exprs, *offset) : absent_clause();
  if (!with_hidden) clauses.select_hidden = std::make_shared<datamodel::ArrayExpr>();
  else clauses.select_hidden = out.hidden.empty() ? no_hidden_features() : feature_array(out.hidden);
  out.query_attributes = std::make_shared<datamodel::QueryAttributes>(std::move(clauses));
  return out;
}

}  // namespace tarnwick::actions
